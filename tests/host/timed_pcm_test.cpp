#include "host/timed_pcm.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::TimedPcm;

pc::AudioBlock block(pc::Time start, uint32_t rate, const std::vector<uint8_t>& data,
                     uint8_t bits = 8, uint8_t channels = 1) {
  return pc::AudioBlock{start, rate, bits, channels, data};
}

int16_t from_8bit(uint8_t v) {
  return static_cast<int16_t>((v - 0x80) * 256);
}

// Output sample k is the card's sample at instant k / 48000: the one whose
// period holds it, at a rate that does not divide 48000.
TEST(TimedPcmTest, EachOutputSampleIsTheOneTheCardHeldAtItsInstant) {
  TimedPcm pcm;
  std::vector<uint8_t> data(2222);
  for (size_t j = 0; j < data.size(); ++j) data[j] = static_cast<uint8_t>(j * 7);
  pcm.add(block(0, 22222, data));
  // 2222 samples of 22222 Hz last 0.1 s: 4800 output samples.
  pcm.end_at(4800);
  const std::vector<int16_t> out = pcm.take();
  ASSERT_EQ(out.size() % 2, 0u);
  const size_t frames = out.size() / 2;
  EXPECT_EQ(frames, 4800u);
  for (size_t k = 0; k < frames; ++k) {
    const int64_t j =
        pc::clock_edges_by(pc::clock_edge_time(static_cast<int64_t>(k), 48000), 22222);
    ASSERT_EQ(out[2 * k], from_8bit(data[static_cast<size_t>(j)])) << k;
    ASSERT_EQ(out[2 * k + 1], out[2 * k]) << k;  // mono on both sides
  }
}

TEST(TimedPcmTest, GapsAreSilenceAndStereoSixteenBitKeepsItsSides) {
  TimedPcm pcm;
  // Left 0x1234, right -2, little-endian, from 0.5 s for a millisecond.
  std::vector<uint8_t> data;
  for (int i = 0; i < 48; ++i) data.insert(data.end(), {0x34, 0x12, 0xFE, 0xFF});
  pcm.add(block(500 * pc::kMillisecond, 48000, data, 16, 2));
  pcm.end_at(24000 + 48);
  const std::vector<int16_t> out = pcm.take();
  ASSERT_EQ(out.size(), 2u * (24000 + 48));
  for (size_t k = 0; k < 24000; ++k) ASSERT_EQ(out[2 * k] | out[2 * k + 1], 0) << k;
  EXPECT_EQ(out[2 * 24000], 0x1234);
  EXPECT_EQ(out[2 * 24000 + 1], -2);
  EXPECT_EQ(out.back(), -2);
}

// Blocks of 512 samples of a card at 1000000 / 45 Hz, which the blocks
// report rounded to 22222 Hz, for a minute: each block's first sample
// still lands on the output sample of its own instant.
TEST(TimedPcmTest, BlocksStayInStepToTheSampleOverAMinute) {
  TimedPcm pcm;
  std::vector<uint8_t> data(512, 0x80);
  data[0] = 0xFF;
  std::vector<int16_t> out;
  std::vector<pc::Time> starts;
  for (int64_t edge = 0; edge < 60 * 22222; edge += 512) {
    starts.push_back(pc::clock_edge_time(edge * 45, 1'000'000));
    pcm.add(block(starts.back(), 22222, data));
    const std::vector<int16_t> taken = pcm.take();
    out.insert(out.end(), taken.begin(), taken.end());
  }
  for (const pc::Time start : starts) {
    // The first output instant at or after the block's.
    const auto k =
        static_cast<size_t>((static_cast<__int128>(start) * 48000 + pc::kSecond - 1) / pc::kSecond);
    ASSERT_EQ(out[2 * k], from_8bit(0xFF)) << start;
    if (k > 0) {
      ASSERT_EQ(out[2 * k - 2], 0) << start;
    }
  }
}

TEST(TimedPcmTest, ALateBlockKeepsWhatIsToComeAndEndingPadsOrCuts) {
  TimedPcm pcm;
  pcm.silence_before(10 * pc::kMillisecond);
  EXPECT_EQ(pcm.frames(), 480u);
  // From 5 ms to 15 ms: the half before 10 ms is in the past.
  pcm.add(block(5 * pc::kMillisecond, 48000, std::vector<uint8_t>(480, 0xC0)));
  pcm.end_at(720);
  std::vector<int16_t> out = pcm.take();
  ASSERT_EQ(out.size(), 2u * 720);
  EXPECT_EQ(out[2 * 479], 0);
  EXPECT_EQ(out[2 * 480], from_8bit(0xC0));
  EXPECT_EQ(out[2 * 719], from_8bit(0xC0));
  pcm.add(block(15 * pc::kMillisecond, 48000, std::vector<uint8_t>(100, 0xA0)));
  pcm.end_at(750);
  out = pcm.take();
  ASSERT_EQ(out.size(), 2u * 30);
  EXPECT_EQ(out.back(), from_8bit(0xA0));
  pcm.end_at(800);
  out = pcm.take();
  ASSERT_EQ(out.size(), 2u * 50);
  EXPECT_EQ(out.back(), 0);
}

}  // namespace
