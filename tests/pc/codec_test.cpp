/*
 * Drives the emulated codec through port writes and checks its registers, its clock and the blocks
 * that reach the host. The tests set format and interface inside a mode change, then idle until
 * enough emulated time has passed. Playback also needs the DMA channel programmed and the
 * interrupt line unmasked before the codec is enabled.
 */
#include "pc/codec.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"
#include "services/pc_services.h"
#include "sounddev/sound_test_support.h"

namespace {

constexpr uint16_t kConfig = 0x530;
constexpr uint16_t kIndex = 0x534;
constexpr uint16_t kData = 0x535;
constexpr uint16_t kStatus = 0x536;
constexpr uint32_t kBuffer = 0x50000;

// The index byte carries the mode change bit: 0x48 selects register 8 and keeps 0x40 set, while a
// plain 8 clears it.
void write_reg(uint8_t index, uint8_t value) {
  outp(kIndex, index);
  outp(kData, value);
}
uint8_t read_reg(uint8_t index) {
  outp(kIndex, index);
  return inp(kData);
}

struct CodecFixture : ::testing::Test {
  // What the handler saw; a handler has no context of its own.
  static inline int interrupts_;
  static void codec_interrupt() {
    ++interrupts_;
    outp(0xA0, 0x20);
    outp(0x20, 0x20);
    outp(kStatus, 0);
  }
  sound_test::RecordingHost host;
  pc::Machine m{host};
  // The counter is static and would otherwise carry over from the test before.
  CodecFixture() { interrupts_ = 0; }
  void run_until(pc::Time t) {
    while (m.now() < t) Idle();
  }
  // Data format and interface configuration in one mode change.
  void configure(uint8_t format, uint8_t interface) {
    outp(kIndex, 0x40);
    write_reg(0x48, format);
    write_reg(0x49, interface);
    // Clearing 0x40 leaves the mode change, and the initialisation time counts from here.
    outp(kIndex, 0x00);
  }
};

TEST_F(CodecFixture, LeavingModeChangeInitialisesThenCalibrates) {
  write_reg(0x08, 0x47);  // without mode change: ignored
  EXPECT_EQ(read_reg(8), 0x00);
  configure(0x47, 0x08);  // 22050 Hz, autocalibrate
  const pc::Time left = m.now();
  // 16934400 / 768 = 22050 Hz, the rate that format 0x47 selects.
  const pc::SampleClock clock{16'934'400, 768};
  EXPECT_EQ(inp(kConfig), 0x80);
  EXPECT_EQ(inp(kIndex) & 0x80, 0x80);
  run_until(left + clock.edge_time(pc::Codec::kInitSamples));
  EXPECT_EQ(inp(kConfig), pc::Codec::kCardId);
  EXPECT_EQ(read_reg(8), 0x47);
  EXPECT_TRUE(read_reg(11) & 0x20);
  run_until(left + clock.edge_time(pc::Codec::kInitSamples + pc::Codec::kCalibrationSamples));
  EXPECT_FALSE(read_reg(11) & 0x20);
}

TEST_F(CodecFixture, ShortResyncWithoutAutocalibrate) {
  configure(0x40, 0x00);  // 8000 Hz
  const pc::Time left = m.now();
  run_until(left + pc::kSecond * (pc::Codec::kInitSamples + pc::Codec::kResyncSamples) / 8000);
  EXPECT_FALSE(read_reg(11) & 0x20);
}

TEST_F(CodecFixture, RateCodesGiveTheCrystalRates) {
  struct Case {
    uint8_t code;
    uint32_t hz;
  };
  // Code 1 gives 5512.5 Hz, hence 5513 after rounding.
  for (const Case c : {Case{0, 8000}, Case{2, 16000}, Case{7, 22050}, Case{6, 32000},
                       Case{11, 44100}, Case{1, 5513}, Case{12, 48000}}) {
    SCOPED_TRACE(c.code);
    configure(static_cast<uint8_t>(0x40 | c.code), 0);
    EXPECT_EQ(m.codec().clock().rounded_hz(), c.hz);
    run_until(m.now() + 20 * pc::kMillisecond);
  }
}

TEST_F(CodecFixture, PlaysSixteenBitSamplesWithAnInterruptPerBaseCount) {
  DOS_Set_Vector(0x72, {Get_CS(), codec_interrupt});
  outp(0xA1, static_cast<uint8_t>(inp(0xA1) & ~0x04));
  outp(0x21, static_cast<uint8_t>(inp(0x21) & ~0x04));
  for (uint32_t i = 0; i < 64; ++i) m.memory().bytes()[kBuffer + i] = static_cast<uint8_t>(i * 3);
  outp(0x0A, 0x05);
  outp(0x0C, 0);
  outp(0x0B, 0x59);
  outp(0x02, 0);
  outp(0x02, 0);
  // The controller counts one less than the length: 63 for 64 bytes.
  outp(0x03, 63);
  outp(0x03, 0);
  outp(0x83, kBuffer >> 16);
  outp(0x0A, 0x01);
  outp(kConfig, 0x18 | 0x02);  // line 10, channel 1
  write_reg(10, 0x02);         // interrupt enable
  outp(kIndex, 0x40);
  write_reg(0x4F, 16);  // 16 bytes a block
  write_reg(0x4E, 0);
  configure(0x47, 0x0D);
  run_until(m.now() + 30 * pc::kMillisecond);
  ASSERT_TRUE(m.codec().transferring());
  const std::vector<uint8_t> played = host.bytes();
  // 128 bytes are two passes over the buffer, so the reload at its end is covered too.
  ASSERT_GE(played.size(), 128u);
  for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], (i % 64) * 3 & 0xFF) << i;
  const pc::SampleClock clock{16'934'400, 768};
  size_t samples = 0;
  for (const auto& b : host.blocks) {
    EXPECT_EQ(b.bits, 16);
    EXPECT_EQ(b.rate, 22050u);
    // Each block must start on the sample edge where the one before ended, without gap or overlap;
    // two bytes make a sample.
    EXPECT_EQ(b.start, clock.edge_time(clock.edges_by(host.blocks[0].start) +
                                       static_cast<int64_t>(samples)));
    samples += b.data.size() / 2;
  }
  EXPECT_EQ(interrupts_, static_cast<int>(played.size() / 16));
}

TEST_F(CodecFixture, NoInterruptWithoutALineCode) {
  DOS_Set_Vector(0x0D, {Get_CS(), codec_interrupt});
  outp(kConfig, 0x02);  // channel 1, no line
  write_reg(10, 0x02);
  outp(kIndex, 0x40);
  write_reg(0x4F, 16);
  configure(0x47, 0x0D);
  run_until(m.now() + 30 * pc::kMillisecond);
  EXPECT_TRUE(m.codec().transferring());
  EXPECT_EQ(interrupts_, 0);
  // The status bit still reports the end of a block, and stays set as no handler runs to clear it.
  EXPECT_EQ(inp(kStatus) & 1, 1);
}

}  // namespace
