/*
 * Drives the Sound Blaster's DSP as a program would: commands go through its ports, sample bytes
 * come from memory over DMA channel 1, and the end of a block raises IRQ 5. The fixture's host
 * records the blocks played and its handler records the interrupts, so a test can compare bytes,
 * sample times and interrupt times. For a transfer the DMA channel is programmed first, because
 * the DSP begins to fetch once its block command is complete.
 */
#include "pc/sb_dsp.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"
#include "services/pc_services.h"
#include "sounddev/sound_test_support.h"

namespace {

constexpr uint16_t kReset = 0x226;
constexpr uint16_t kReadData = 0x22A;
constexpr uint16_t kWrite = 0x22C;
constexpr uint16_t kReadStatus = 0x22E;
constexpr uint32_t kBuffer = 0x40000;
// The DSP's period is 256 minus the time constant, in microseconds: 256 - 211 = 45.
constexpr pc::Time kPeriod = 45 * pc::kMicrosecond;  // time constant 211

// The channel is masked while it changes, and the write to 0x0C resets the byte flip-flop so that
// the next byte counts as a low one. The count register holds the length less one.
void program_channel1(uint16_t length) {
  outp(0x0A, 0x05);
  outp(0x0C, 0x00);
  outp(0x0B, 0x59);
  outp(0x02, 0);
  outp(0x02, 0);
  outp(0x03, static_cast<uint8_t>(length - 1));
  outp(0x03, static_cast<uint8_t>((length - 1) >> 8));
  outp(0x83, kBuffer >> 16);
  outp(0x0A, 0x01);
}

// Bit 7 of the write port is set while the DSP is busy, so it is polled before each byte.
void dsp(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) {
    while (inp(kWrite) & 0x80) {
    }
    outp(kWrite, b);
  }
}

struct DspFixture : ::testing::Test {
  // What the handler saw; a handler has no context of its own.
  static inline int interrupts_;
  static inline std::vector<pc::Time> interrupt_times_;
  static inline bool acknowledge_;
  static void count_interrupt() {
    ++interrupts_;
    interrupt_times_.push_back(pc::Machine::current().now());
    // Reading the status port acknowledges the DSP's interrupt; the write below ends it at the
    // interrupt controller.
    if (acknowledge_) inp(kReadStatus);
    outp(0x20, 0x20);
  }
  // Declared before the machine, which is constructed with a reference to it.
  sound_test::RecordingHost host;
  pc::Machine m{host};
  DspFixture() {
    interrupts_ = 0;
    interrupt_times_.clear();
    acknowledge_ = true;
    // Vector 0x0D is IRQ 5, and clearing bit 5 of the mask lets it through.
    DOS_Set_Vector(0x0D, {Get_CS(), count_interrupt});
    outp(0x21, static_cast<uint8_t>(inp(0x21) & ~0x20));
    // Each byte holds its own offset, so what is played shows where it was fetched.
    for (uint32_t i = 0; i < 256; ++i) m.memory().bytes()[kBuffer + i] = static_cast<uint8_t>(i);
  }
  void run_for(pc::Time t) {
    const pc::Time end = m.now() + t;
    while (m.now() < end) Idle();
  }
};

TEST_F(DspFixture, ResetAnswersAaTwentyMicrosecondsAfterRelease) {
  outp(kReset, 1);
  m.scheduler().advance_by(10 * pc::kMicrosecond);
  outp(kReset, 0);
  const pc::Time released = m.now();
  while (!(inp(kReadStatus) & 0x80)) ASSERT_LT(m.now(), released + pc::kMillisecond);
  EXPECT_GE(m.now(), released + pc::SbDsp::kResetReply);
  // Each poll costs a microsecond, so the reply is seen slightly after it arrives.
  EXPECT_LT(m.now(), released + pc::SbDsp::kResetReply + 2 * pc::kMicrosecond);
  EXPECT_EQ(inp(kReadData), 0xAA);
  EXPECT_FALSE(inp(kReadStatus) & 0x80);
}

TEST_F(DspFixture, TooShortAResetPulseIsIgnored) {
  outp(kReset, 1);
  outp(kReset, 0);  // one microsecond later
  m.scheduler().advance_by(pc::kMillisecond);
  EXPECT_FALSE(inp(kReadStatus) & 0x80);
}

TEST_F(DspFixture, BusyForAMomentAfterEachByte) {
  outp(kWrite, 0xD1);
  EXPECT_TRUE(inp(kWrite) & 0x80);
  EXPECT_FALSE(inp(kWrite) & 0x80);  // two microseconds after the byte
  EXPECT_TRUE(m.sound_blaster().speaker_on());
}

TEST_F(DspFixture, BlockPlaysAtTheTimeConstantsRateThenInterruptsOnce) {
  program_channel1(256);
  // Speaker on, time constant 211, then an 8-bit output block; the length is sent less one, so 99
  // means 100 bytes.
  dsp({0xD1, 0x40, 211, 0x14, 99, 0});
  const pc::Time go = m.now();
  run_for(10 * pc::kMillisecond);
  std::vector<uint8_t> expected(100);
  for (int i = 0; i < 100; ++i) expected[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(host.bytes(), expected);
  ASSERT_FALSE(host.blocks.empty());
  const pc::Time first = host.blocks[0].start;
  EXPECT_EQ(first % kPeriod, 0);  // samples sit on the DSP's clock
  EXPECT_GE(first, go);
  EXPECT_LT(first, go + kPeriod);
  size_t n = 0;
  for (const auto& b : host.blocks) {
    EXPECT_EQ(b.start, first + static_cast<pc::Time>(n) * kPeriod);
    // 1,000,000 / 45, rounded down.
    EXPECT_EQ(b.rate, 22222u);
    EXPECT_EQ(b.bits, 8);
    n += b.data.size();
  }
  ASSERT_EQ(interrupts_, 1);
  EXPECT_EQ(interrupt_times_[0], first + 99 * kPeriod);  // as the last byte is fetched
  EXPECT_FALSE(m.sound_blaster().transferring());
}

TEST_F(DspFixture, InterruptWaitsForTheAcknowledgeOfTheLastOne) {
  for (bool acknowledge : {false, true}) {
    SCOPED_TRACE(acknowledge);
    acknowledge_ = acknowledge;
    interrupts_ = 0;
    // The pass without acknowledgement leaves an interrupt outstanding, which would block those of
    // the next pass.
    inp(kReadStatus);
    program_channel1(256);
    dsp({0x40, 211, 0x14, 9, 0});
    run_for(pc::kMillisecond);
    dsp({0x14, 9, 0});
    run_for(pc::kMillisecond);
    EXPECT_EQ(interrupts_, acknowledge ? 2 : 1);
  }
}

TEST_F(DspFixture, SpeakerOffPlaysSilenceAndHaltStopsTheTransfer) {
  program_channel1(256);
  dsp({0xD3, 0x40, 211, 0x14, 199, 0});
  m.scheduler().advance_by(50 * kPeriod);
  dsp({0xD0});
  // The count register starts at 255 and falls by one per byte moved.
  const size_t moved = 256 - 1 - m.dma().current_count(1);
  // Long enough for the rest of the block, 150 bytes or 6.75 ms, had the halt not worked.
  run_for(pc::kMillisecond * 10);
  const std::vector<uint8_t> played = host.bytes();
  EXPECT_EQ(played.size(), moved);
  EXPECT_GE(moved, 50u);
  // 0x80 is the midpoint of unsigned 8-bit samples, hence silence.
  EXPECT_EQ(played, std::vector<uint8_t>(moved, 0x80));
  EXPECT_EQ(interrupts_, 0);
}

TEST_F(DspFixture, DirectDacAndAdc) {
  dsp({0xD1, 0x10, 0x9A});
  EXPECT_EQ(m.sound_blaster().dac_level(), 0x9A);
  ASSERT_EQ(host.blocks.size(), 1u);
  EXPECT_EQ(host.blocks[0].data, std::vector<uint8_t>{0x9A});
  dsp({0x20});
  EXPECT_TRUE(inp(kReadStatus) & 0x80);
  EXPECT_EQ(inp(kReadData), 0x80);  // silence: nothing is plugged in
}

TEST_F(DspFixture, InputTransferRecordsSilenceIntoMemory) {
  outp(0x0A, 0x05);
  outp(0x0C, 0x00);
  outp(0x0B, 0x55);  // write transfer
  outp(0x02, 0);
  outp(0x02, 0);
  outp(0x03, 15);
  outp(0x03, 0);
  outp(0x83, kBuffer >> 16);
  outp(0x0A, 0x01);
  dsp({0x40, 211, 0x24, 15, 0});
  run_for(pc::kMillisecond * 2);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.memory().bytes()[kBuffer + i], 0x80);
  // The first byte past the block keeps the fixture's pattern.
  EXPECT_EQ(m.memory().bytes()[kBuffer + 16], 16);
  EXPECT_TRUE(host.blocks.empty());
  EXPECT_EQ(interrupts_, 1);
}

}  // namespace
