// Our player against two other players rendering the same files at the
// same rate without interpolation: length, note onsets and pitch.

#include <cmath>

#include "music_fixture.h"
#include "peer_songs.h"
#include "render.h"

namespace music_test {
namespace {

constexpr size_t kTick = 444;
// Our step constant is an NTSC clock at 22000 Hz; the peers use a PAL clock.
constexpr double kPitchRatio = 10663140.0 / 65536 * 22222 / 3546895;

ModBuilder melody() {
  ModBuilder mod;
  mod.instruments[0] = square(2000);
  const int periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
  mod.cell(0, 0, 1, {.effect = 0xF, .parameter = 0x7D});
  for (int i = 0; i < 8; ++i) mod.cell(0, i * 8, i % 4, {.sample = 1, .period = periods[i]});
  return mod;
}

ModBuilder volume_slide() {
  ModBuilder mod;
  mod.instruments[0] = square(30000);
  mod.cell(0, 0, 0, {.sample = 1, .period = 428, .effect = 0xF, .parameter = 0x7D});
  for (int r = 1; r < 16; ++r) mod.cell(0, r, 0, {.effect = 0xA, .parameter = 0x04});
  mod.cell(0, 16, 0, {.sample = 1, .period = 428, .effect = 0xC, .parameter = 0x08});
  for (int r = 17; r < 24; ++r) mod.cell(0, r, 0, {.effect = 0xA, .parameter = 0x20});
  for (int r = 24; r < 40; ++r) mod.cell(0, r, 0, {.effect = 0xA, .parameter = 0x03});
  mod.cell(0, 48, 1, {.sample = 1, .period = 214, .effect = 0xA, .parameter = 0x0F});
  return mod;
}

ModBuilder pattern_break() {
  ModBuilder mod;
  mod.length = 3;
  mod.orders = {0, 1, 2};
  mod.instruments[0] = square(1000);
  mod.cell(0, 0, 0, {.sample = 1, .period = 428, .effect = 0xF, .parameter = 0x7D});
  mod.cell(0, 4, 3, {.effect = 0xD, .parameter = 0x10});
  mod.cell(1, 10, 1, {.sample = 1, .period = 320});
  mod.cell(1, 20, 3, {.effect = 0xD, .parameter = 0x32});
  mod.cell(2, 32, 2, {.sample = 1, .period = 214});
  mod.cell(2, 40, 3, {.effect = 0xD, .parameter = 0x00});
  return mod;
}

ModBuilder tempo_and_speed() {
  ModBuilder mod;
  mod.instruments[0] = square(1000);
  for (int r = 0; r < 64; r += 4) mod.cell(0, r, 0, {.sample = 1, .period = 300});
  add_speed_and_tempo_changes(mod);
  return mod;
}

// Starts of sound after at least a tick of silence.
std::vector<size_t> onsets(const Signal& s) {
  std::vector<size_t> found;
  size_t quiet = kTick;
  for (size_t i = 0; i < s.size(); ++i) {
    if (std::fabs(s[i]) > 0.02) {
      if (quiet >= kTick) found.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return found;
}

// Mean frequency, in cycles per output sample, from the first to the last
// rising crossing of zero (interpolated between samples).
double frequency(const Signal& s) {
  double first = -1, last = -1;
  int cycles = -1;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double at = i - 1 + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0) first = at;
      last = at;
      ++cycles;
    }
  }
  return cycles > 0 ? cycles / (last - first) : 0;
}

struct PeerCase {
  const char* name;
  ModBuilder (*make)();
};

class PeerTest : public MusicTest, public ::testing::WithParamInterface<PeerCase> {
 protected:
  void SetUp() override {
    if (!have_program("openmpt123") || !have_program("xmp"))
      GTEST_SKIP() << "openmpt123 and xmp not installed";
  }
};

TEST_P(PeerTest, LengthAndOnsetsMatchBothPeers) {
  const std::string path = GetParam().make().write(file_name());
  const Rendering ours = render_ours(path);
  const std::vector<size_t> our_onsets = onsets(ours.out);
  ASSERT_GE(our_onsets.size(), 3u);
  const Signal xmp = render_xmp(path);
  EXPECT_EQ(ours.out.size(), xmp.size());
  const std::vector<size_t> xmp_onsets = onsets(xmp);
  ASSERT_EQ(our_onsets.size(), xmp_onsets.size());
  for (size_t i = 0; i < our_onsets.size(); ++i) {
    EXPECT_NEAR(double(our_onsets[i]), double(xmp_onsets[i]), kTick) << "onset " << i;
  }
  // openmpt123 lets a tempo change count from the next tick on: compared on
  // that timeline, everything else matches too.
  const Signal openmpt = render_openmpt(path);
  EXPECT_EQ(ours.late_tempo_length(), openmpt.size());
  const std::vector<size_t> openmpt_onsets = onsets(openmpt);
  ASSERT_EQ(our_onsets.size(), openmpt_onsets.size());
  for (size_t i = 0; i < our_onsets.size(); ++i) {
    EXPECT_NEAR(double(ours.late_tempo(our_onsets[i])), double(openmpt_onsets[i]), kTick)
        << "onset " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Songs, PeerTest,
                         ::testing::Values(PeerCase{"Melody", melody},
                                           PeerCase{"VolumeSlide", volume_slide},
                                           PeerCase{"PatternBreak", pattern_break},
                                           PeerCase{"TempoAndSpeed", tempo_and_speed}),
                         [](const ::testing::TestParamInfo<PeerCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PeerTest, PitchIsInTheRatioOfTheTwoClocks) {
  ModBuilder mod;
  // A long loop: each pass drops the fraction of a step at the loop's end,
  // which would raise a short loop's pitch by up to a step per pass.
  mod.instruments[0] = square(2048, 64, 1024);
  mod.cell(0, 0, 0, {.sample = 1, .period = 214, .effect = 0xF, .parameter = 0x7D});
  mod.cell(0, 32, 0, {.sample = 1, .period = 170});
  const std::string path = mod.write(file_name());
  const Signal ours = render_ours(path).out;
  const size_t half = ours.size() / 2;
  for (auto [peer, theirs] :
       {std::pair{"openmpt123", render_openmpt(path)}, {"xmp", render_xmp(path)}}) {
    ASSERT_EQ(theirs.size(), ours.size()) << peer;
    // Each half holds one note; a tick's margin keeps the change out.
    for (size_t from : {size_t{0}, half}) {
      const Signal a(ours.begin() + from + kTick, ours.begin() + from + half - kTick);
      const Signal b(theirs.begin() + from + kTick, theirs.begin() + from + half - kTick);
      EXPECT_NEAR(frequency(a) / frequency(b), kPitchRatio, kPitchRatio * 0.003)
          << peer << " at " << from << " " << frequency(a) * 22222 << " " << frequency(b) * 22222;
    }
  }
}

}  // namespace
}  // namespace music_test
