#include "pc/dma.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"
#include "services/pc_services.h"

namespace {

constexpr uint32_t kBuffer = 0x30000;

// Channel 1 over `length` bytes at kBuffer, as a driver programs it.
void program_channel1(uint8_t mode, uint16_t length) {
  outp(0x0A, 0x05);
  outp(0x0C, 0x00);
  outp(0x0B, mode);
  outp(0x02, kBuffer & 0xFF);
  outp(0x02, (kBuffer >> 8) & 0xFF);
  outp(0x03, static_cast<uint8_t>(length - 1));
  outp(0x03, static_cast<uint8_t>((length - 1) >> 8));
  outp(0x83, kBuffer >> 16);
  outp(0x0A, 0x01);
}

uint16_t read_count1() {
  outp(0x0C, 0);
  const uint8_t low = inp(0x03);
  return static_cast<uint16_t>(low | inp(0x03) << 8);
}

TEST(DmaTest, OneFlipFlopPerControllerForAddressAndCount) {
  pc::Machine m;
  outp(0x0C, 0);
  outp(0x02, 0x34);  // channel 1 address, low byte
  outp(0xD8, 0);     // clears the second controller's flip-flop only
  outp(0x03, 0x12);  // so this is the high byte of channel 1's count
  EXPECT_EQ(m.dma().base_count(1), 0x1200);
  outp(0xC4, 0x78);  // channel 5 address: low byte first after 0xD8
  outp(0xC4, 0x9A);
  EXPECT_EQ(m.dma().linear_address(5) & 0xFFFF, 0x9A78u);
  outp(0x0C, 0);
  outp(0x02, 0x34);
  outp(0x02, 0x12);
  outp(0x83, 0x05);
  EXPECT_EQ(m.dma().linear_address(1), 0x51234u);
  EXPECT_EQ(inp(0x83), 0x05);
}

TEST(DmaTest, AutoInitialiseCountsDownToZeroAndReloads) {
  pc::Machine m;
  for (uint8_t i = 0; i < 4; ++i) m.memory().bytes()[kBuffer + i] = static_cast<uint8_t>(i + 1);
  program_channel1(0x59, 4);
  EXPECT_EQ(read_count1(), 3);
  std::vector<uint16_t> counts;
  std::vector<uint8_t> got;
  for (int i = 0; i < 9; ++i) {
    uint8_t byte = 0;
    ASSERT_EQ(m.dma().transfer(1, {&byte, 1}), 1u);
    got.push_back(byte);
    counts.push_back(read_count1());
  }
  EXPECT_EQ(got, (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4, 1}));
  EXPECT_EQ(counts, (std::vector<uint16_t>{2, 1, 0, 3, 2, 1, 0, 3, 2}));
  EXPECT_FALSE(m.dma().masked(1));
}

TEST(DmaTest, FullPageCountReadsFFFFOnlyAtTheStartOfAPass) {
  pc::Machine m;
  program_channel1(0x59, 0);  // 65536 bytes
  EXPECT_EQ(read_count1(), 0xFFFF);
  std::vector<uint8_t> bytes(65535);
  m.dma().transfer(1, bytes);
  EXPECT_EQ(read_count1(), 0);  // the last byte is pending
  m.dma().transfer(1, std::span(bytes).first(1));
  EXPECT_EQ(read_count1(), 0xFFFF);
}

TEST(DmaTest, SingleTransferStopsAtTerminalCount) {
  pc::Machine m;
  program_channel1(0x49, 3);  // single, read, no auto-initialise
  std::vector<uint8_t> bytes(5);
  EXPECT_EQ(m.dma().transfer(1, bytes), 3u);
  EXPECT_TRUE(m.dma().masked(1));
  EXPECT_EQ(read_count1(), 0xFFFF);
}

TEST(DmaTest, WriteTransferStoresDownwardsWithinThePage) {
  pc::Machine m;
  program_channel1(0x65, 3);  // single, write, decrement
  std::vector<uint8_t> bytes = {7, 8, 9};
  EXPECT_EQ(m.dma().transfer(1, bytes), 3u);
  const uint8_t* mem = m.memory().bytes();
  EXPECT_EQ(mem[kBuffer], 7);
  EXPECT_EQ(mem[kBuffer + 0xFFFF], 8);  // the page register does not count
  EXPECT_EQ(mem[kBuffer + 0xFFFE], 9);
}

TEST(DmaTest, MaskedChannelAndSecondControllerMoveNothing) {
  pc::Machine m;
  program_channel1(0x59, 16);
  outp(0x0A, 0x05);
  uint8_t byte = 0;
  EXPECT_EQ(m.dma().transfer(1, {&byte, 1}), 0u);
  EXPECT_EQ(m.dma().transfer(5, {&byte, 1}), 0u);
}

// A card that moves one byte per microsecond since it started.
class MicrosecondCard : public pc::DmaRequester {
 public:
  explicit MicrosecondCard(pc::Machine& m) : m_(m), since_(m.now()) { m.dma().attach(*this); }
  ~MicrosecondCard() override { m_.dma().detach(*this); }
  void catch_up() override {
    const pc::Time due = (m_.now() - since_) / pc::kMicrosecond;
    std::vector<uint8_t> bytes(static_cast<size_t>(due - moved_));
    m_.dma().transfer(1, bytes);
    moved_ = due;
  }

 private:
  pc::Machine& m_;
  pc::Time since_;
  int64_t moved_ = 0;
};

TEST(DmaTest, CardCatchesUpBeforeTheCountIsRead) {
  pc::Machine m;
  program_channel1(0x59, 1000);
  MicrosecondCard card(m);
  m.scheduler().advance_by(100 * pc::kMicrosecond);
  outp(0x0C, 0);                  // one more microsecond
  const uint8_t low = inp(0x03);  // bytes keep moving between the two reads
  const uint8_t high = inp(0x03);
  EXPECT_EQ(low, (999 - 102) & 0xFF);
  EXPECT_EQ(high, (999 - 103) >> 8);
}

}  // namespace
