#include <gtest/gtest.h>

#include <cstring>

#include "pc/machine.h"
#include "services/pc_services.h"

namespace {

class PicTest : public ::testing::Test {
 protected:
  // What the handlers saw; a handler has no context of its own.
  static inline int calls_[16];
  static inline int order_[8];
  static inline int order_count_;

  template <int Line>
  static void handler() {
    ++calls_[Line];
    if (order_count_ < 8) order_[order_count_++] = Line;
    if (Line >= 8) outp(0xA0, 0x20);
    outp(0x20, 0x20);
  }

  template <int Line>
  static void handler_without_eoi() {
    ++calls_[Line];
  }
  void SetUp() override {
    std::memset(calls_, 0, sizeof calls_);
    order_count_ = 0;
    // Keep the timer out of the way: mask IRQ 0.
    outp(0x21, 0x01);
  }
  pc::Machine machine;
};

TEST_F(PicTest, MaskedLineIsHeldUntilUnmasked) {
  DOS_Set_Vector(0x08 + 5, {Get_CS(), handler<5>});
  outp(0x21, 0x21);  // mask 0 and 5
  machine.pic().raise(5);
  machine.pic().raise(5);
  inp(0x21);
  EXPECT_EQ(calls_[5], 0);
  outp(0x21, 0x01);
  // The two raises were one request.
  EXPECT_EQ(calls_[5], 1);
}

TEST_F(PicTest, LineInServiceBlocksItselfUntilEoi) {
  DOS_Set_Vector(0x08 + 3, {Get_CS(), handler_without_eoi<3>});
  machine.pic().raise(3);
  inp(0x21);
  EXPECT_EQ(calls_[3], 1);
  machine.pic().raise(3);
  inp(0x21);
  EXPECT_EQ(calls_[3], 1);
  // One bit per line: 1 << 3 is 0x08.
  EXPECT_EQ(machine.pic().in_service(0), 0x08);
  // Ending the service frees the line, and the second request is delivered within this same write.
  outp(0x20, 0x20);
  EXPECT_EQ(calls_[3], 2);
}

TEST_F(PicTest, PriorityAndCascade) {
  DOS_Set_Vector(0x08 + 4, {Get_CS(), handler<4>});
  DOS_Set_Vector(0x08 + 1, {Get_CS(), handler<1>});
  DOS_Set_Vector(0x70 + 2, {Get_CS(), handler<10>});
  _disable();
  machine.pic().raise(4);
  machine.pic().raise(10);
  machine.pic().raise(1);
  inp(0x21);
  EXPECT_EQ(order_count_, 0);
  _enable();
  ASSERT_EQ(order_count_, 3);
  // Line 1, then the slave on line 2, then line 4.
  EXPECT_EQ(order_[0], 1);
  EXPECT_EQ(order_[1], 10);
  EXPECT_EQ(order_[2], 4);
  EXPECT_EQ(machine.pic().in_service(0), 0);
  EXPECT_EQ(machine.pic().in_service(1), 0);
}

TEST_F(PicTest, SlaveMaskBitMasksItsLine) {
  DOS_Set_Vector(0x70 + 2, {Get_CS(), handler<10>});
  outp(0xA1, 0x04);
  machine.pic().raise(10);
  inp(0x21);
  EXPECT_EQ(calls_[10], 0);
  outp(0xA1, 0x00);
  EXPECT_EQ(calls_[10], 1);
}

TEST_F(PicTest, HandlersRunWithInterruptsDisabled) {
  static bool seen_enabled;
  // Starts as true so that the check also fails if the handler never runs.
  seen_enabled = true;
  DOS_Set_Vector(0x08 + 6, {Get_CS(), [] {
                              seen_enabled = pc::Machine::current().interrupts_enabled();
                              outp(0x20, 0x20);
                            }});
  machine.pic().raise(6);
  inp(0x21);
  EXPECT_FALSE(seen_enabled);
  EXPECT_TRUE(machine.interrupts_enabled());
}

TEST_F(PicTest, BiosTimerHandlerCountsTicks) {
  outp(0x21, 0x00);
  // 18.2 ticks a second at the power-on count.
  while (machine.pit().next_interrupt() <= pc::kSecond) Idle();
  uint32_t ticks;
  // The BIOS keeps its 32-bit tick count at 0040:006C.
  std::memcpy(&ticks, Real_To_Pointer(0x40) + 0x6C, 4);
  EXPECT_EQ(ticks, 18u);
}

}  // namespace
