#include "music_fixture.h"
#include "pc/machine.h"

namespace music_test {
namespace {

constexpr uint32_t kClock = 10663140;

// Instrument n's byte i is 4 * i - 64 for a 32-byte ramp: at volume 64 the
// first channel then writes 144 - i, so the output names the byte played.
int8_t ramp(size_t i) {
  return static_cast<int8_t>(4 * static_cast<int>(i % 32) - 64);
}

class MixerTest : public MusicTest {
 protected:
  // An empty song: rows change nothing, the test sets the channels itself.
  void start(std::vector<Instrument> instruments) {
    ModBuilder mod;
    for (size_t i = 0; i < instruments.size(); ++i) mod.instruments[i] = instruments[i];
    ASSERT_NE(play(mod), nullptr);
  }
  void sound(int k, int instrument, int pitch, int volume, uint32_t pos = 0) {
    status_->SampleNumber[k] = static_cast<uint8_t>(instrument);
    status_->TrackSample[k] = song_->SampleInfos[instrument - 1];
    status_->TrackPitch[k] = pitch;
    status_->TrackVolume[k] = static_cast<int8_t>(volume);
    status_->SSampleOffset[k] = pos;
  }
};

// Per-sample reference with a position test: a position is played only if
// a whole step still fits before the end; past a loop's end it restarts at
// exactly the loop start, which is played even when the loop is shorter
// than a step. -1: the sample has ended.
std::vector<int> reference_bytes(uint32_t pos, uint32_t step, size_t n, uint64_t start,
                                 uint64_t end, bool looped) {
  std::vector<int> bytes;
  bool ended = false;
  for (size_t i = 0; i < n; ++i) {
    if (!ended && pos + uint64_t{step} > end << 16) {
      if (looped) {
        pos = static_cast<uint32_t>(start << 16);
      } else {
        ended = true;
      }
    }
    bytes.push_back(ended ? -1 : static_cast<int>(pos >> 16));
    if (!ended) pos += step;
  }
  return bytes;
}

std::vector<uint8_t> first_channel_output(const std::vector<int>& bytes,
                                          const std::vector<int8_t>& data, int volume) {
  std::vector<uint8_t> out;
  for (int b : bytes)
    out.push_back(b < 0 ? 128 : static_cast<uint8_t>(128 - ((data[b] * (volume >> 1)) >> 7)));
  return out;
}

TEST_F(MixerTest, SilenceFillsTheTickAndTheRingWraps) {
  start({});
  offset_ = 65400;
  const std::vector<uint8_t> out = tick();
  EXPECT_EQ(offset_, 308);
  EXPECT_EQ(out, std::vector<uint8_t>(444, 128));
  EXPECT_EQ(ring_[65399], 0xAA);
  EXPECT_EQ(ring_[308], 0xAA);
  EXPECT_EQ(ring_[65535], 128);
  EXPECT_EQ(ring_[0], 128);
}

TEST_F(MixerTest, TheFirstActiveChannelIsSubtractedAndTheOthersAdded) {
  start({{.name = {},
          .data = {127, -128, 100},
          .volume = 64,
          .loop_start_words = 0,
          .loop_length_words = 0},
         {.name = {}, .data = std::vector<int8_t>(30000, 100), .volume = 64}});
  // Levels of the first channel (channel 0 is silent, so channel 1 is it).
  for (auto [byte, volume, expected] :
       {std::tuple{127, 64, 97}, {-128, 64, 160}, {127, 1, 128}, {100, 80, 97}}) {
    song_->SampleInfos[0]->Data[0] = static_cast<int8_t>(byte);
    sound(1, 1, 10000, volume);
    EXPECT_EQ(tick()[0], expected) << byte << " " << volume;
  }
  // Two equal channels cancel; an added one alone on the right would not.
  sound(1, 2, 428, 64);
  sound(3, 2, 428, 64);
  EXPECT_EQ(tick(), std::vector<uint8_t>(444, 128));
  sound(0, 2, 428, 64);
  EXPECT_EQ(tick(), std::vector<uint8_t>(444, 128 - 25 + 25 + 25));
}

TEST_F(MixerTest, AnUnloopedSampleEndsWithSilenceAndTheChannelFallsSilent) {
  start({{.name = {}, .data = std::vector<int8_t>(200, 64), .volume = 64},
         {.name = {}, .data = std::vector<int8_t>(30000, 32), .volume = 64}});
  const uint32_t step = kClock / 162;
  sound(0, 1, 162, 64, 200u * 65536 - 100 * step);
  std::vector<uint8_t> out = tick();
  std::vector<uint8_t> expected(444, 128);
  std::fill_n(expected.begin(), 100, 128 - 16);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(status_->SampleNumber[0], 0);
  EXPECT_EQ(tick(), std::vector<uint8_t>(444, 128));
  // A later channel that ends adds nothing from there on.
  sound(0, 2, 428, 64);
  sound(1, 1, 162, 64, 200u * 65536 - 100 * step);
  out = tick();
  std::fill_n(expected.begin(), 100, 128 - 8 + 16);
  std::fill(expected.begin() + 100, expected.end(), 128 - 8);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(status_->SampleNumber[1], 0);
  EXPECT_EQ(status_->SampleNumber[0], 2);
}

struct LoopCase {
  const char* name;
  uint16_t start_words, length_words;
  size_t size;
  int pitch;
  uint32_t pos;
};

class LoopTest : public MixerTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopTest, MatchesAPerSampleReferenceOverThreeTicks) {
  const LoopCase c = GetParam();
  const std::vector<int8_t> data = make_sample(c.size, ramp);
  start({{.name = {},
          .data = data,
          .volume = 64,
          .loop_start_words = c.start_words,
          .loop_length_words = c.length_words}});
  sound(0, 1, c.pitch, 64, c.pos);
  std::vector<uint8_t> out;
  for (int t = 0; t < 3; ++t) {
    const std::vector<uint8_t> part = tick();
    out.insert(out.end(), part.begin(), part.end());
  }
  const bool looped = c.length_words > 1;
  const uint64_t data_end = std::min<uint64_t>((c.size + 1) / 2 * 2, 65535);
  const uint64_t start = looped ? c.start_words * 2u : 0;
  const uint64_t end =
      looped ? std::min<uint64_t>(start + c.length_words * 2u, data_end) : data_end;
  const std::vector<int> bytes =
      reference_bytes(c.pos, kClock / c.pitch, 3 * 444, start, end, looped && end > start);
  EXPECT_EQ(out, first_channel_output(bytes, data, 64));
  EXPECT_EQ(status_->SampleNumber[0], looped && end > start ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Loops, LoopTest,
    ::testing::Values(
        // The loop end comes mid-tick; the next tick goes on from where this one stopped.
        LoopCase{"EndsMidTick", 8, 8, 32, 428, 0},
        // Many passes of a 6-byte loop in every tick.
        LoopCase{"ManyTimesPerTick", 10, 3, 32, 113, 0},
        LoopCase{"StartsInsideTheLoop", 4, 10, 32, 300, 15u << 16 | 0x8000},
        // A loop length of 2 bytes plays once even with a loop start.
        LoopCase{"LengthTwoPlaysOnce", 4, 1, 32, 428, 0},
        // Shorter than one step: its first byte is held and the tick fills.
        LoopCase{"ShorterThanAStep", 2, 2, 32, 40, 0},
        // A loop reaching past the data is cut at the data's end.
        LoopCase{"EndsPastTheData", 10, 100, 32, 200, 0},
        LoopCase{"StartsPastTheData", 40, 8, 32, 200, 0}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

TEST_F(MixerTest, SamplesOf64KBOrMoreAreCutAtByte65535) {
  const std::vector<int8_t> data =
      make_sample(70000, [](size_t i) { return i < 65535 ? 40 : 100; });
  start({{.name = {}, .data = data, .volume = 64},
         {.name = {},
          .data = data,
          .volume = 64,
          .loop_start_words = 30000,
          .loop_length_words = 5000}});
  const uint32_t step = kClock / 113;
  sound(0, 1, 113, 64, (65535u << 16) - 10 * step);
  std::vector<uint8_t> out = tick();
  std::vector<uint8_t> expected(444, 128);
  std::fill_n(expected.begin(), 10, 128 - 10);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(status_->SampleNumber[0], 0);
  // A loop from 60000 to 70000 bytes turns at 65535 instead.
  sound(1, 2, 113, 64, (65535u << 16) - 10 * step);
  out = tick();
  EXPECT_EQ(out, std::vector<uint8_t>(444, 128 - 10));
  EXPECT_LT(status_->SSampleOffset[1], 65535u << 16);
}

TEST_F(MixerTest, AChannelWithoutPitchPlaysNothingAndIsNotTheFirst) {
  start({{.name = {}, .data = std::vector<int8_t>(30000, 64), .volume = 64}});
  sound(0, 1, 0, 64);
  sound(2, 1, 428, 64);
  EXPECT_EQ(tick(), std::vector<uint8_t>(444, 128 - 16));
  EXPECT_EQ(status_->SampleNumber[0], 1);
  EXPECT_EQ(status_->SSampleOffset[0], 0u);
  sound(2, 1, 0, 64);
  EXPECT_EQ(tick(), std::vector<uint8_t>(444, 128));
}

}  // namespace
}  // namespace music_test
