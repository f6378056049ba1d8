// The show as a viewer meets it, measured on a headless capture of every
// frame and all the sound: pictures in step with what is heard, an
// interference whose pictures are seen, hits that stand out, letters that
// can be read and water that stays water. Only what the capture shows is
// used: the frames' colour indices and palettes, the WAV, and the data
// set's pictures as references.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "capture.h"
#include "host/scratch.h"

namespace {

using show_measures::Frame;
using show_measures::kFrameRate;
using show_measures::kPixels;
using show_measures::kWidth;

// Past the end of the dance and into the scroller on any data set this
// show plays.
constexpr double kTimeLimit = 70;

// A picture counts as seen when at least this part of its pixels show
// unchanged through the noise; a letter when nearly all do.
constexpr double kRecognisable = 0.5;
constexpr double kLetterShown = 0.9;

// Goals.
constexpr double kEarliest = -0.050, kLatest = 0.030, kMedianDistance = 0.025;
constexpr double kFirstHitWithin = 1.5;
constexpr double kMostStatic = 0.35;
constexpr double kHitOverBar = 8.0;
constexpr double kShortestMedianLetter = 0.35;
constexpr int kWords = 3;
constexpr double kMostWaterStep = 16.0;

// The sound's level in windows of 5 ms, and where it rises sharply.
class Onsets {
 public:
  static constexpr double kWindow = 0.005;

  explicit Onsets(const show_measures::Wav& wav)
      : window_samples_(static_cast<size_t>(wav.rate * kWindow)),
        window_(static_cast<double>(window_samples_) / wav.rate) {
    const size_t n = window_samples_;
    for (size_t at = 0; at + n <= wav.samples.size(); at += n) {
      double sum = 0;
      for (size_t i = at; i < at + n; ++i) {
        const double v = wav.samples[i] - 128.0;
        sum += v * v;
      }
      energy_.push_back(sum / n);
    }
  }

  // Mean square of the samples in [from, to) seconds.
  double power(double from, double to) const {
    const size_t a = index(std::max(0.0, from)), b = std::min(index(to), energy_.size());
    if (b <= a) return 0;
    double sum = 0;
    for (size_t i = a; i < b; ++i) sum += energy_[i];
    return sum / (b - a);
  }

  // The onset nearest `time` within `reach` seconds: a window at least
  // 5 dB louder than the 40 ms before it and not near silence, taken at
  // its start. None when no window qualifies.
  std::optional<double> nearest(double time, double reach) const {
    std::optional<double> best;
    const size_t from = index(std::max(0.0, time - reach));
    const size_t to = std::min(energy_.size(), index(time + reach) + 1);
    for (size_t i = from; i < to; ++i) {
      double before = 0;
      for (size_t k = 1; k <= 8; ++k) before += i >= k ? energy_[i - k] : 0;
      before /= 8;
      if (!rises(i, before)) continue;
      // The first window of a rise; the next ones belong to it.
      if (i > 0 && rises(i - 1, before)) continue;
      const double t = static_cast<double>(i) * window_;
      if (!best || std::fabs(t - time) < std::fabs(*best - time)) best = t;
    }
    return best;
  }

 private:
  bool rises(size_t i, double before) const {
    return energy_[i] >= 4.0 && energy_[i] >= 3.0 * (before + 0.25);
  }
  size_t index(double seconds) const { return static_cast<size_t>(seconds / window_); }
  // A window is a whole number of samples, a little under kWindow.
  size_t window_samples_;
  double window_;
  std::vector<double> energy_;
};

double matching(const std::vector<uint8_t>& a, const uint8_t* b) {
  size_t same = 0;
  for (size_t i = 0; i < kPixels; ++i) same += a[i] == b[i];
  return static_cast<double>(same) / kPixels;
}

bool grey_ramp(const std::vector<uint8_t>& palette) {
  for (int i = 0; i < 256; ++i) {
    const int v = i >> 2;
    const auto level = static_cast<uint8_t>(v << 2 | v >> 4);
    for (int c = 0; c < 3; ++c) {
      if (palette[3 * i + c] != level) return false;
    }
  }
  return true;
}

// Mean distance between horizontally neighbouring inner pixels' indices,
// on the ring of 256.
double water_step(const std::vector<uint8_t>& pixels) {
  uint64_t sum = 0, pairs = 0;
  for (int y = 1; y < 199; ++y) {
    for (int x = 1; x < 318; ++x) {
      const int d = (pixels[y * kWidth + x + 1] - pixels[y * kWidth + x]) & 0xFF;
      sum += static_cast<uint64_t>(std::min(d, 256 - d));
      ++pairs;
    }
  }
  return static_cast<double>(sum) / static_cast<double>(pairs);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One picture's first frame and the onset heard with it.
struct Appearance {
  std::string what;
  double frame_time;
  std::optional<double> onset;
  double distance() const { return onset ? frame_time - *onset : 1e9; }
};

class ShowMeasures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    const std::string data = TAVIMOR_BINARY_DIR "/data";
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", kTimeLimit);
    const std::string command = std::string("cd '") + data + "' && " + without_settings() +
                                "TAVIMOR_PRESENTER=headless TAVIMOR_CAPTURE_DIR='" +
                                dir_->path().string() + "' TAVIMOR_TIME_LIMIT=" + limit + " '" +
                                TAVIMOR_PROGRAM + "' >/dev/null 2>&1";
    status_ = run_shell(command);
    frames_ = new std::vector<Frame>(show_measures::read_frames(dir_->path()));
    wav_ = new show_measures::Wav(show_measures::read_wav(*dir_ / "audio.wav"));
    for (const char* name :
         {"e.pcx", "elm_red2.pcx", "believe.pcx", "mc_spin1.pcx", "l.pcx", "m.pcx", "i.pcx"})
      pictures_[name] = show_measures::read_pcx(data + "/" + name);
    // The interference's last picture is the spiral's lower half.
    std::vector<uint8_t>& spiral = pictures_["mc_spin1.pcx"];
    if (spiral.size() == 2 * kPixels) spiral.erase(spiral.begin(), spiral.begin() + kPixels);
    std::filesystem::remove_all(dir_->path());
  }
  static void TearDownTestSuite() {
    delete frames_;
    delete wav_;
    delete dir_;
  }

  void SetUp() override {
    ASSERT_EQ(status_, 0);
    ASSERT_GT(frames_->size(), kTimeLimit * kFrameRate * 0.99);
    for (const Frame& f : *frames_) ASSERT_EQ(f.pixels.size(), kPixels) << "frame " << f.number;
    ASSERT_FALSE(wav_->samples.empty());
    for (const auto& [name, pixels] : pictures_) ASSERT_EQ(pixels.size(), kPixels) << name;
    // The interference: the frames in the grey ramp.
    size_t i = 0;
    while (i < frames_->size() && !grey_ramp((*frames_)[i].palette)) ++i;
    interference_first_ = i;
    while (i < frames_->size() && grey_ramp((*frames_)[i].palette)) ++i;
    interference_end_ = i;
    ASSERT_GT(interference_end_, interference_first_);
    // The dance: the palette before the scroller's, which the run ends in.
    size_t end = frames_->size();
    while (end > 0 && (*frames_)[end - 1].palette == frames_->back().palette) --end;
    size_t first = end;
    while (first > 0 && (*frames_)[first - 1].palette == (*frames_)[end - 1].palette) --first;
    dance_first_ = first;
    dance_end_ = end;
    ASSERT_GT(dance_first_, interference_end_);
    ASSERT_LT(dance_end_, frames_->size()) << "the capture ends before the scroller";
  }

  const Frame& frame(size_t i) const { return (*frames_)[i]; }

  // The interference picture a frame shows, -1 for none.
  int interference_picture(size_t i, double* match = nullptr) const {
    static const char* kOrder[] = {"e.pcx", "elm_red2.pcx", "believe.pcx", "mc_spin1.pcx"};
    int best = -1;
    double best_match = 0;
    for (int k = 0; k < 4; ++k) {
      const double m = matching(frame(i).pixels, pictures_.at(kOrder[k]).data());
      if (m > best_match) {
        best_match = m;
        best = k;
      }
    }
    if (match) *match = best_match;
    return best_match >= kRecognisable ? best : -1;
  }

  // The letter a dance frame shows, 0 for none.
  char letter(size_t i) const {
    static const std::pair<char, const char*> kLetters[] = {
        {'E', "e.pcx"}, {'L', "l.pcx"}, {'M', "m.pcx"}, {'I', "i.pcx"}};
    for (const auto& [c, name] : kLetters) {
      if (matching(frame(i).pixels, pictures_.at(name).data()) >= kLetterShown) return c;
    }
    return 0;
  }

  static inline ScratchDir* dir_ = nullptr;
  static inline int status_ = -1;
  static inline std::vector<Frame>* frames_ = nullptr;
  static inline show_measures::Wav* wav_ = nullptr;
  static inline std::map<std::string, std::vector<uint8_t>> pictures_;
  size_t interference_first_ = 0, interference_end_ = 0, dance_first_ = 0, dance_end_ = 0;
};

// Where each hit and each letter first shows, against the onset heard
// nearest to it (a beat's reach either side).
TEST_F(ShowMeasures, PicturesComeWithTheirSound) {
  const Onsets onsets(*wav_);
  std::vector<Appearance> seen;
  int shown = -1;
  for (size_t i = interference_first_; i < interference_end_; ++i) {
    const int k = interference_picture(i);
    if (k > shown) {
      seen.push_back({"picture " + std::to_string(k + 1), frame(i).time(), {}});
      shown = k;
    }
  }
  EXPECT_EQ(shown, 3) << "the interference shows all four pictures";
  char last = 0;
  for (size_t i = dance_first_; i < dance_end_; ++i) {
    const char c = letter(i);
    if (c != 0 && c != last) seen.push_back({std::string("letter ") + c, frame(i).time(), {}});
    last = c;
  }
  std::vector<double> distances;
  int late = 0, early = 0;
  for (Appearance& a : seen) {
    a.onset = onsets.nearest(a.frame_time, 0.24);
    const double d = a.distance();
    distances.push_back(std::fabs(d));
    if (d < kEarliest) ++early;
    if (d > kLatest) ++late;
    EXPECT_GE(d, kEarliest) << a.what << " at " << a.frame_time << " s comes before its sound";
    EXPECT_LE(d, kLatest) << a.what << " at " << a.frame_time << " s comes after its sound";
  }
  const double m = median(distances);
  EXPECT_LT(m, kMedianDistance);
  std::printf("pictures against their onsets: %zu, median distance %.1f ms, %d early, %d late\n",
              seen.size(), m * 1000, early, late);
  for (const Appearance& a : seen)
    std::printf("  %s: frame at %.3f s, %+.0f ms from its onset\n", a.what.c_str(), a.frame_time,
                a.distance() * 1000);
}

TEST_F(ShowMeasures, InterferenceShowsItsPicturesSoonAndMostOfTheTime) {
  const Onsets onsets(*wav_);
  size_t none = 0;
  std::optional<double> first_hit;
  int shown = -1;
  for (size_t i = interference_first_; i < interference_end_; ++i) {
    const int k = interference_picture(i);
    none += k < 0;
    if (k >= 0 && !first_hit) {
      // The first picture shows before any trigger; its hit is the first
      // loud onset.
      first_hit = onsets.nearest(frame(i).time(), 0.24);
    }
    shown = std::max(shown, k);
  }
  const double start = frame(interference_first_).time();
  const double fraction = static_cast<double>(none) / (interference_end_ - interference_first_);
  ASSERT_TRUE(first_hit.has_value());
  EXPECT_LE(*first_hit - start, kFirstHitWithin);
  EXPECT_LE(fraction, kMostStatic);
  std::printf("interference %.2f s to %.2f s: first hit %.2f s in, %.0f %% static\n", start,
              frame(interference_end_ - 1).time(), *first_hit - start, 100 * fraction);
}

TEST_F(ShowMeasures, HitsStandOutOfTheBarBefore) {
  const Onsets onsets(*wav_);
  int shown = -1;
  int hits = 0;
  for (size_t i = interference_first_; i < interference_end_; ++i) {
    const int k = interference_picture(i);
    if (k <= shown) continue;
    shown = k;
    const std::optional<double> onset = onsets.nearest(frame(i).time(), 0.24);
    ASSERT_TRUE(onset.has_value()) << "picture " << k + 1;
    // A bar of the intro is under 2 s.
    const double hit = onsets.power(*onset, *onset + 0.2);
    const double bar = onsets.power(*onset - 2.0, *onset - 0.01);
    const double db = 10 * std::log10(hit / std::max(bar, 1e-3));
    EXPECT_GE(db, kHitOverBar) << "picture " << k + 1 << "'s hit at " << *onset << " s";
    std::printf("hit %d at %.2f s: %+.1f dB over the bar before\n", k + 1, *onset, db);
    ++hits;
  }
  EXPECT_EQ(hits, 4);
}

TEST_F(ShowMeasures, LettersStayLongEnoughToSpellTheWord) {
  std::vector<double> durations;
  std::string word;
  char last = 0;
  size_t run = 0;
  for (size_t i = dance_first_; i <= dance_end_; ++i) {
    const char c = i < dance_end_ ? letter(i) : 0;
    if (c == last && c != 0) {
      ++run;
      continue;
    }
    if (last != 0) durations.push_back(run / kFrameRate);
    if (c != 0) word += c;
    last = c;
    run = 1;
  }
  int words = 0;
  for (size_t at = word.find("ELMIME"); at != std::string::npos; at = word.find("ELMIME", at + 1))
    ++words;
  EXPECT_GE(median(durations), kShortestMedianLetter);
  EXPECT_GE(words, kWords) << word;
  std::printf("dance %.2f s to %.2f s: %zu letters, median %.2f s on screen, %d words: %s\n",
              frame(dance_first_).time(), frame(dance_end_ - 1).time(), durations.size(),
              median(durations), words, word.c_str());
}

TEST_F(ShowMeasures, WaterStaysStructuredThroughTheDance) {
  double worst = 0, at = 0;
  size_t water = 0;
  for (size_t i = dance_first_; i < dance_end_; ++i) {
    if (letter(i) != 0) continue;
    ++water;
    const double s = water_step(frame(i).pixels);
    if (s > worst) {
      worst = s;
      at = frame(i).time();
    }
    EXPECT_LT(s, kMostWaterStep) << "frame " << frame(i).number;
  }
  EXPECT_GT(water, 0u);
  std::printf("water: %zu frames, neighbours at most %.1f apart (%.2f s)\n", water, worst, at);
}

}  // namespace
