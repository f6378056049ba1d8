/*
 * Programs the timer through its ports and checks when channel 0 interrupts and what channel 2
 * counts. Times are compared on the grid of the timer's own clock: ticks turns a number of clock
 * edges into a time and edge_of turns it back. Port accesses take time themselves, so tests either
 * derive the starting edge from next_interrupt or allow a small tolerance.
 */
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "services/pc_services.h"

namespace {

// Idle goes only as far as the next event, so it is repeated; the clock may end a little past t.
void wait_until(pc::Machine& m, pc::Time t) {
  while (m.now() < t) Idle();
}

// Each test counts its own ticks.
struct PitTest : ::testing::Test {
  // What the handler saw; a handler has no context of its own.
  static inline int ticks_;
  static inline pc::Time tick_times_[64];

  static void counting_handler() {
    // Taken before the port write below, which would add a bus cycle to the recorded time.
    if (ticks_ < 64) tick_times_[ticks_] = pc::Machine::current().now();
    ++ticks_;
    outp(0x20, 0x20);
  }
  PitTest() { ticks_ = 0; }
};

pc::Time ticks(int64_t n) {
  return pc::clock_edge_time(n, pc::Pit::kHz);
}

TEST_F(PitTest, PowerOnCountIs65536) {
  pc::Machine m;
  EXPECT_EQ(m.pit().reload(0), 65536u);
  EXPECT_EQ(m.pit().next_interrupt(), ticks(65536));
}

TEST_F(PitTest, ReprogrammedChannel0InterruptsEveryNTicks) {
  pc::Machine m;
  DOS_Set_Vector(0x08, {Get_CS(), counting_handler});
  _disable();
  outp(0x43, 0x36);
  outp(0x40, 16825 & 0xFF);
  outp(0x40, 16825 >> 8);
  _enable();
  // The extra millisecond covers the delay between writing the count and the first period's start.
  wait_until(m, m.now() + 10 * ticks(16825) + pc::kMillisecond);
  ASSERT_GE(ticks_, 10);
  for (int i = 1; i < 10; ++i) {
    const pc::Time gap = tick_times_[i] - tick_times_[i - 1];
    EXPECT_NEAR(static_cast<double>(gap), static_cast<double>(ticks(16825)),
                static_cast<double>(pc::kMicrosecond));
  }
}

TEST_F(PitTest, CommandByteStopsCounterUntilCountWritten) {
  pc::Machine m;
  outp(0x43, 0x36);
  EXPECT_FALSE(m.pit().counting(0));
  EXPECT_EQ(m.pit().next_interrupt(), pc::kNever);
  outp(0x40, 0x00);
  // The low byte alone does not start the counter; the high byte completes the count.
  EXPECT_FALSE(m.pit().counting(0));
  outp(0x40, 0x10);
  EXPECT_TRUE(m.pit().counting(0));
  EXPECT_EQ(m.pit().reload(0), 0x1000u);
}

void program_channel0(uint16_t count) {
  outp(0x43, 0x36);
  outp(0x40, static_cast<uint8_t>(count));
  outp(0x40, static_cast<uint8_t>(count >> 8));
}

int64_t edge_of(pc::Time t) {
  return pc::clock_edges_by(t, pc::Pit::kHz);
}

TEST_F(PitTest, CountWrittenInHighHalfTakesEffectAtFallingEdge) {
  pc::Machine m;
  program_channel0(4096);
  // The first interrupt comes 4096 edges after the start, so counting back gives the starting
  // edge.
  const int64_t start_edge = edge_of(m.pit().next_interrupt()) - 4096;
  outp(0x40, 0x00);
  outp(0x40, 0x20);  // 8192, no command byte
  // The output is high for half a count and low for the other half. The old high half ends after
  // 2048 edges, then the low half of the new count takes 8192 / 2 = 4096, so the interrupt comes
  // 6144 edges after the start.
  EXPECT_EQ(m.pit().next_interrupt(), ticks(start_edge + 2048 + 4096));
}

TEST_F(PitTest, CountWrittenInLowHalfTakesEffectAfterThePeriod) {
  pc::Machine m;
  outp(0x21, 0x01);
  program_channel0(4096);
  const pc::Time due = m.pit().next_interrupt();
  // 100 edges before the end is well inside the low half, which begins 2048 edges before it.
  m.scheduler().advance_to(due - ticks(100));
  outp(0x40, 0x00);
  outp(0x40, 0x20);
  EXPECT_EQ(m.pit().next_interrupt(), due);
  while (m.now() < due) Idle();
  EXPECT_EQ(m.pit().next_interrupt(), ticks(edge_of(due) + 8192));
}

TEST_F(PitTest, SameCountRewrittenEveryTickKeepsThePeriod) {
  pc::Machine m;
  DOS_Set_Vector(0x08, {Get_CS(), [] {
                          counting_handler();
                          outp(0x40, 16825 & 0xFF);
                          outp(0x40, 16825 >> 8);
                        }});
  program_channel0(16825);
  const int64_t start_edge = edge_of(m.pit().next_interrupt()) - 16825;
  wait_until(m, ticks(start_edge + 5 * 16825) + pc::kMicrosecond);
  ASSERT_EQ(ticks_, 5);
  // Exact equality: the handler's rewrites must not shift the period by even one edge.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tick_times_[i], ticks(start_edge + (i + 1) * 16825));
}

TEST_F(PitTest, Channel2CountsOnlyWhileGated) {
  pc::Machine m;
  // Bit 0 of port 0x61 is the gate of channel 2.
  outp(0x61, inp(0x61) | 1);
  outp(0x43, 0xB8);
  // Two zero bytes mean a count of 65536, the longest.
  outp(0x42, 0);
  outp(0x42, 0);
  m.scheduler().advance_by(ticks(1000));
  outp(0x61, inp(0x61) & ~1);
  m.scheduler().advance_by(ticks(5000));  // frozen
  outp(0x61, inp(0x61) | 1);
  m.scheduler().advance_by(ticks(1000));
  // Latches channel 2, so that both bytes read below belong to one instant.
  outp(0x43, 0x88);
  outp(0x61, inp(0x61) & ~1);
  const uint16_t count = static_cast<uint16_t>(inp(0x42) | (inp(0x42) << 8));
  // The channel counts down from 65536; the mask turns an untouched count of 0 into 0 elapsed.
  const int elapsed = (65536 - count) & 0xFFFF;
  EXPECT_NEAR(elapsed, 2000, 8);  // plus the few bus cycles of the port accesses
}

TEST_F(PitTest, LatchHoldsCountUntilBothBytesRead) {
  pc::Machine m;
  outp(0x61, 1);
  outp(0x43, 0xB8);
  outp(0x42, 0);
  outp(0x42, 0);
  m.scheduler().advance_by(ticks(300));
  outp(0x43, 0x88);
  const uint8_t low = inp(0x42);
  m.scheduler().advance_by(ticks(300));
  outp(0x43, 0x88);  // ignored: the first latch is still held
  const uint8_t high = inp(0x42);
  const uint16_t latched = static_cast<uint16_t>(low | (high << 8));
  // 300 and not 600: the high byte still comes from the first latch.
  EXPECT_NEAR(65536 - latched, 300, 4);
  // A new latch after both reads sees the later count.
  outp(0x43, 0x88);
  const uint16_t later = static_cast<uint16_t>(inp(0x42) | (inp(0x42) << 8));
  EXPECT_NEAR(65536 - later, 600, 8);
}

}  // namespace
