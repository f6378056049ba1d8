// Runs the built program in a directory of its own, as a user would, and
// looks at what it showed and played.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "assets.h"
#include "host/png_read.h"
#include "host/scratch.h"

namespace {

struct ProgramRun {
  int status = -1;
  std::string out;
  std::vector<std::string> frames;  // captured PNGs in frame order
};

ProgramRun run_program(const ScratchDir& dir, const std::string& settings) {
  const std::string command =
      "cd " + dir.path().string() + " && " + without_settings() +
      "TAVIMOR_PRESENTER=headless TAVIMOR_CAPTURE_DIR=" + (dir / "capture") + " " + settings + " " +
      TAVIMOR_PROGRAM + " >" + (dir / "out") + " 2>" + (dir / "err");
  ProgramRun run;
  run.status = run_shell(command);
  run.out = read_file(dir / "out");
  if (std::filesystem::exists(dir.path() / "capture")) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "capture")) {
      if (entry.path().extension() == ".png") run.frames.push_back(entry.path().string());
    }
  }
  std::sort(run.frames.begin(), run.frames.end());
  return run;
}

// The DAC keeps 6 bits of each component; the capture widens them again.
uint8_t through_dac(uint8_t c) {
  const uint8_t v = c >> 2;
  return static_cast<uint8_t>(v << 2 | v >> 4);
}

int pixels_unlike(const RgbImage& shown, const RgbImage& picture) {
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      for (int c = 0; c < 3; ++c) {
        if (shown.at(x, y)[c] != through_dac(picture.at(x, y)[c])) {
          ++wrong;
          break;
        }
      }
    }
  }
  return wrong;
}

bool all_black(const RgbImage& image) {
  for (const uint8_t v : image.rgb) {
    if (v != 0) return false;
  }
  return true;
}

TEST(TitleTest, FirstFrameShowsTheTitleWithItsPalette) {
  ScratchDir dir;
  make_title(dir);
  // Named as the data directory: it holds no song to be found by.
  const ProgramRun run = run_program(dir, "TAVIMOR_DATA=. TAVIMOR_TIME_LIMIT=1");
  // Only the title is there: the program ends after the loading.
  EXPECT_EQ(run.status, 1);
  ASSERT_FALSE(run.frames.empty());
  const RgbImage picture = read_png(dir / "disk.png");
  ASSERT_EQ(picture.width, 320);
  // Until the title has come from the disk the screen is the blank text
  // of power-on; the frame the title lands in shows it from the beam down,
  // and from the next one on it is whole.
  const auto first = std::find_if(run.frames.begin(), run.frames.end(),
                                  [](const std::string& f) { return !all_black(read_png(f)); });
  ASSERT_LT(first + 1, run.frames.end());
  for (const std::string& frame : {*(first + 1), run.frames.back()}) {
    const RgbImage shown = read_png(frame);
    ASSERT_EQ(shown.width, 320);
    ASSERT_EQ(shown.height, 200);
    EXPECT_EQ(pixels_unlike(shown, picture), 0) << frame;
  }
  EXPECT_EQ(run.out,
            "tavimor.mod: No such file or directory\nCould not load the song tavimor.mod\n");
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(TitleTest, AMissingScrollerPictureEndsTheProgramWithOneLine) {
  ScratchDir dir;
  make_data_set(dir, false);
  const ProgramRun run = run_program(dir, "TAVIMOR_TIME_LIMIT=5");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(
      ends_with(run.out,
                "ERROR : Could not open file scroll1.pcx\n"
                "scroll1.pcx: No such file or directory\n"
                "ERROR : Could not open file scroll2.pcx\n"
                "scroll2.pcx: No such file or directory\n"
                "ERROR : Could not open file scroll3.pcx\n"
                "scroll3.pcx: No such file or directory\n"
                "Missing scroller picture or palette (scroll1.pcx, scroll2.pcx, scroll3.pcx)\n"))
      << run.out;
}

TEST(TitleTest, APictureOfAnotherSizeCountsAsMissing) {
  ScratchDir dir;
  make_data_set(dir, true);
  ASSERT_EQ(run_shell("convert -size 320x200 gradient:red-blue -colors 255 -type palette " +
                      (dir / "scroll1.pcx")),
            0);
  const ProgramRun run = run_program(dir, "TAVIMOR_TIME_LIMIT=5");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(
      ends_with(run.out,
                "Picture scroll1.pcx is 320x200, not 320x400\n"
                "Missing scroller picture or palette (scroll1.pcx, scroll2.pcx, scroll3.pcx)\n"))
      << run.out;
}

// The song's samples in the capture: its square wave at volume 64 mixes to
// 128 - 10 and 128 + 10, and each half of it lasts 64 / 2 source bytes at
// the step of its note (period 428: 86 samples, give or take the
// fraction of the step).
constexpr uint8_t kWaveHigh = 128 - 10;
constexpr uint8_t kWaveLow = 128 + 10;
constexpr size_t kShortestHalf = 82;
constexpr size_t kLongestHalf = 90;
constexpr size_t kWavHeader = 44;

TEST(TitleTest, WithEveryPictureTheScrollerRunsUntilAKey) {
  ScratchDir dir;
  make_data_set(dir, true);
  make_square_wave_song(dir);
  const ProgramRun run = run_program(dir, "TAVIMOR_KEY_AT=20 TAVIMOR_TIME_LIMIT=30");
  EXPECT_EQ(run.status, 0);
  // The run ends on the key, 20 seconds in: 70 frames a second.
  EXPECT_NEAR(static_cast<double>(run.frames.size()), 20 * 70.086, 3);
  ASSERT_FALSE(run.frames.empty());
  EXPECT_FALSE(all_black(read_png(run.frames.back())));
  EXPECT_TRUE(ends_with(run.out.substr(0, run.out.find("calling go\n") + 11), "calling go\n"));

  // The capture is silent from time 0 until the card starts, after the
  // loading (its files read from the disk, the rotation's tables built,
  // a second or more on a PC of the time); then the song's square wave
  // alone, until its first trigger, and sound to the key.
  const std::string wav = read_file(dir / "capture/audio.wav");
  ASSERT_GT(wav.size(), kWavHeader);
  const std::string_view samples = std::string_view(wav).substr(kWavHeader);
  const size_t start = samples.find_first_not_of('\x80');
  ASSERT_NE(start, std::string_view::npos) << "the capture is silent";
  EXPECT_GT(start, 22222u);
  EXPECT_LT(start, 5 * 22222u);
  EXPECT_NEAR(static_cast<double>(samples.size() - start), (20 - start / 22222.0) * 22222.0, 444);
  std::vector<size_t> halves{1};
  for (size_t i = start + 1; i < start + 22222; ++i) {
    const auto s = static_cast<uint8_t>(samples[i]);
    ASSERT_TRUE(s == kWaveHigh || s == kWaveLow) << "sample " << i << " is " << int{s};
    if (samples[i] == samples[i - 1]) {
      ++halves.back();
    } else {
      halves.push_back(1);
    }
  }
  // Whole halves of the wave between the first and the last.
  for (size_t h = 1; h + 1 < halves.size(); ++h) {
    EXPECT_GE(halves[h], kShortestHalf) << h;
    EXPECT_LE(halves[h], kLongestHalf) << h;
  }
  EXPECT_GT(halves.size(), 22222 / kLongestHalf);
}

TEST(TitleTest, WithoutTheSongTheProgramEndsWithOneLineAndTheTimerRestored) {
  ScratchDir dir;
  make_data_set(dir, true, false);
  const ProgramRun run = run_program(dir, "TAVIMOR_DATA=. TAVIMOR_TIME_LIMIT=5");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "tavimor.mod: No such file or directory\nCould not load the song tavimor.mod\n");
  ASSERT_FALSE(run.frames.empty());
  EXPECT_EQ(pixels_unlike(read_png(run.frames.back()), read_png(dir / "disk.png")), 0);
}

// What it leaves on the display is looked at in main_test: the program
// ends before a single frame is shown.
TEST(TitleTest, WithoutTheTitleTheProgramEndsAtOnceWithOneLine) {
  ScratchDir dir;
  const ProgramRun run = run_program(dir, "TAVIMOR_DATA=. TAVIMOR_TIME_LIMIT=1");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "ERROR : Could not open file disk.pcx\ndisk.pcx: No such file or directory\n");
}

// A minute in a window on a virtual X server, real time, with SDL's dummy
// sound driver taking the samples at the card's pace: the music must
// never leave the audio queue empty.
// The program started in the background, the shell's command run a second
// of wall clock later; the program's status.
int run_then(const ScratchDir& dir, const std::string& settings, const std::string& then) {
  return run_shell("cd " + dir.path().string() + " && " + without_settings() +
                   "TAVIMOR_PRESENTER=headless TAVIMOR_CAPTURE_DIR=capture " + settings + " " +
                   TAVIMOR_PROGRAM + " >out 2>err & pid=$!; sleep 1; " + then + "; wait $pid");
}

uint32_t little_endian_32(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
         static_cast<uint8_t>(bytes[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// The channels the data set's song has, as its tag gives them.
std::string song_channels() {
  for (const assetgen::DataFile& file : data_set()) {
    if (file.name != "tavimor.mod" || file.bytes.size() < 1084) continue;
    const std::string tag(file.bytes.begin() + 1080, file.bytes.begin() + 1084);
    return tag == "M.K." ? "4" : tag.substr(0, tag.find("CH"));
  }
  return "no song";
}

TEST(SignalTest, EndingSignalsFinishTheRunLikeAClosedWindow) {
  for (const char* signal : {"INT", "TERM", "HUP"}) {
    ScratchDir dir;
    make_data_set(dir, true);
    EXPECT_EQ(run_then(dir, "", std::string("kill -") + signal + " $pid"), 0) << signal;
    // The sound's header counts what the file holds, and every frame is whole.
    const std::string wav = read_file(dir / "capture/audio.wav");
    ASSERT_GT(wav.size(), 44u) << signal;
    EXPECT_EQ(little_endian_32(wav, 40), wav.size() - 44) << signal;
    EXPECT_EQ(little_endian_32(wav, 4), wav.size() - 8) << signal;
    std::vector<std::string> frames;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "capture")) {
      if (entry.path().extension() == ".png") frames.push_back(entry.path().string());
    }
    ASSERT_FALSE(frames.empty()) << signal;
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(read_png(frames.back()).height, 200) << signal;
  }
}

TEST(SignalTest, AHeadlessRunWithoutAnEndSaysHowToEndIt) {
  ScratchDir dir;
  make_data_set(dir, true);
  EXPECT_EQ(run_then(dir, "", "kill $pid"), 0);
  const std::string err = read_file(dir / "err");
  EXPECT_EQ(err.rfind("tavimor: headless with neither TAVIMOR_KEY_AT nor TAVIMOR_TIME_LIMIT", 0),
            0u)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // The second run in the same directory removes the first one's capture.
  EXPECT_EQ(run_then(dir, "TAVIMOR_TIME_LIMIT=2", "true"), 0);
  EXPECT_EQ(read_file(dir / "err").find("headless with neither"), std::string::npos);
}

TEST(SignalTest, AClosedStandardOutputDoesNotEndTheRun) {
  ScratchDir dir;
  make_data_set(dir, true);
  ASSERT_EQ(run_shell("cd " + dir.path().string() + " && " + without_settings() +
                      "TAVIMOR_PRESENTER=headless TAVIMOR_CAPTURE_DIR=capture "
                      "TAVIMOR_TIME_LIMIT=3 bash -c '" TAVIMOR_PROGRAM
                      " | head -n 1 >first; echo ${PIPESTATUS[0]} >status'"),
            0);
  EXPECT_EQ(read_file(dir / "status"), "0\n");
  EXPECT_EQ(read_file(dir / "first"), "Song is " + song_channels() + " channel mod\n");
  // The whole three seconds were captured.
  const std::string wav = read_file(dir / "capture/audio.wav");
  EXPECT_NEAR(static_cast<double>(wav.size()), 3 * 22222.0, 22222.0 / 10);
}

TEST(CaptureFailureTest, ACaptureCutShortEndsTheRunWithItsStatusAndNoPartialFile) {
  ScratchDir dir;
  make_data_set(dir, true);
  // A file size limit of 20 KB fails the writes as a full disk does.
  const int status =
      run_shell("cd " + dir.path().string() + " && " + without_settings() +
                "TAVIMOR_PRESENTER=headless TAVIMOR_CAPTURE_DIR=capture "
                "TAVIMOR_TIME_LIMIT=3 bash -c 'ulimit -f 40; exec " TAVIMOR_PROGRAM "' >out 2>err");
  EXPECT_EQ(status, 3);
  EXPECT_NE(read_file(dir / "err").find("tavimor: capture: cannot write "), std::string::npos);
  const std::string wav = read_file(dir / "capture/audio.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(little_endian_32(wav, 40), wav.size() - 44);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "capture")) {
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    if (entry.path().extension() == ".png") {
      EXPECT_EQ(read_png(entry.path().string()).height, 200) << entry.path();
    }
  }
}

// The fault matrix over the data files: each missing in turn, or cut short
// inside its header or halfway. The sections built later add their files
// as rows.
struct DataFault {
  const char* file;
  long cut;  // -1: missing; otherwise the bytes kept
  int status;
};

void PrintTo(const DataFault& f, std::ostream* os) {
  *os << f.file << " " << f.cut;
}

// The data set is made once for the matrix; each row damages a copy. A
// run lasts until the dance has loaded its letters: the instant is found
// once, by a run without the first letter, which the program names as the
// dance starts.
class DataFaultTest : public ::testing::TestWithParam<DataFault> {
 protected:
  static void SetUpTestSuite() {
    assets_ = new ScratchDir;
    make_data_set(*assets_, true);
    ScratchDir probe;
    copy_assets(probe);
    std::filesystem::remove(probe.path() / "l.pcx");
    // The key, pressed at once, ends the scroller as soon as it starts.
    run_program(probe, "TAVIMOR_KEY_AT=0.1 TAVIMOR_CAPTURE_EVERY=100000 TAVIMOR_TRACE=" +
                           (probe / "trace"));
    const std::string trace = read_file(probe / "trace");
    const size_t named = trace.find("C ERROR : Could not open file l.pcx");
    ASSERT_NE(named, std::string::npos) << "the dance never started";
    const size_t frame = trace.rfind("\nF ", named);
    ASSERT_NE(frame, std::string::npos);
    const double dance_at = std::stod(trace.substr(frame + 3)) / 70.086;
    time_limit_ = std::to_string(static_cast<int>(dance_at) + 5);
  }
  static void TearDownTestSuite() {
    delete assets_;
    assets_ = nullptr;
  }
  static void copy_assets(const ScratchDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(assets_->path())) {
      std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
    }
  }
  void SetUp() override {
    ASSERT_FALSE(time_limit_.empty());
    copy_assets(dir_);
  }

  static inline ScratchDir* assets_ = nullptr;
  static inline std::string time_limit_;
  ScratchDir dir_;
};

TEST_P(DataFaultTest, EndsAsTheProgramDefinesNeverACrashOrAHang) {
  const DataFault& f = GetParam();
  const ScratchDir& dir = dir_;
  const std::filesystem::path path = dir.path() / f.file;
  const uintmax_t size = std::filesystem::file_size(path);
  if (f.cut < 0) {
    std::filesystem::remove(path);
  } else {
    std::filesystem::resize_file(path, f.cut == 0 ? size / 2 : static_cast<uintmax_t>(f.cut));
  }
  // Long enough for the dance, which loads the last letters. Named as the
  // data directory, it is one even without its song.
  const ProgramRun run = run_program(
      dir, "TAVIMOR_DATA=. TAVIMOR_TIME_LIMIT=" + time_limit_ + " TAVIMOR_CAPTURE_EVERY=100000");
  EXPECT_EQ(run.status, f.status) << run.out;
  // A file that ends the program is named on the console.
  if (f.status != 0) {
    EXPECT_NE(run.out.find(f.file), std::string::npos) << run.out;
  }
}

std::vector<DataFault> data_faults() {
  // Files whose palette is read: halfway through, the palette is gone.
  const struct {
    const char* file;
    bool palette;
  } pictures[] = {{"disk.pcx", true},     {"e.pcx", false},        {"believe.pcx", false},
                  {"mc_spin1.pcx", true}, {"elm_red2.pcx", false}, {"scroll1.pcx", true},
                  {"scroll2.pcx", false}, {"scroll3.pcx", false}};
  std::vector<DataFault> faults;
  for (const auto& p : pictures) {
    faults.push_back({p.file, -1, 1});
    faults.push_back({p.file, 100, 1});
    // Half the pixels decode, the rest stay colour 0.
    faults.push_back({p.file, 0, p.palette ? 1 : 0});
  }
  // The dance's letters: without one the dance is left out, the scroller
  // follows.
  for (const char* letter : {"l.pcx", "m.pcx", "i.pcx"}) {
    faults.push_back({letter, -1, 0});
    faults.push_back({letter, 100, 0});
    faults.push_back({letter, 0, 0});
  }
  // The globe's table: missing, or refused as damaged when cut, the globe
  // is left out.
  faults.push_back({"globedat.dat", -1, 0});
  faults.push_back({"globedat.dat", 100, 0});
  faults.push_back({"globedat.dat", 0, 0});
  faults.push_back({"tavimor.mod", -1, 1});
  faults.push_back({"tavimor.mod", 1000, 1});  // before its tag
  faults.push_back({"tavimor.mod", 0, 0});     // cut samples play as silence
  return faults;
}

INSTANTIATE_TEST_SUITE_P(Files, DataFaultTest, ::testing::ValuesIn(data_faults()),
                         [](const ::testing::TestParamInfo<DataFault>& info) {
                           std::string name = info.param.file;
                           for (char& c : name) {
                             if (c == '.') c = '_';
                           }
                           const long cut = info.param.cut;
                           return name + (cut < 0    ? "_Missing"
                                          : cut == 0 ? "_CutHalfway"
                                                     : "_CutAt" + std::to_string(cut));
                         });

// A minute of the show in a window while every core is kept busy, as by
// a user who builds something beside it (stress-ng in a session of its
// own, as from another terminal): not one gap in the sound, and the
// picture, by the window's own accounting, in step with it.
TEST(WindowTest, MusicPlaysWithoutAQueueUnderrunForAMinuteUnderLoad) {
#ifdef TAVIMOR_SANITIZED
  GTEST_SKIP() << "real-time test: release build only";
#endif
  if (run_shell("command -v xvfb-run >/dev/null") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  ASSERT_EQ(run_shell("command -v stress-ng >/dev/null"), 0)
      << "stress-ng is not installed (Debian package stress-ng)";
  ScratchDir dir;
  make_data_set(dir, true);
  const std::string load = "setsid stress-ng --cpu $(nproc) --timeout 90s >/dev/null 2>&1 & ";
  const std::string command = load + "cd " + dir.path().string() + " && xvfb-run -a " +
                              without_settings() +
                              "SDL_AUDIODRIVER=dummy TAVIMOR_PRESENTER=window "
                              "TAVIMOR_STATS=1 TAVIMOR_TIME_LIMIT=60 " +
                              TAVIMOR_PROGRAM + " >" + (dir / "out") + " 2>" + (dir / "err") +
                              "; status=$?; kill $! 2>/dev/null; exit $status";
  ASSERT_EQ(run_shell(command), 0) << read_file(dir / "err");
  const std::string stats = read_file(dir / "err");
  std::printf("%s", stats.c_str());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      stats, m,
      std::regex("(\\d+) frames, .* (\\d+) presented, (\\d+) audio queue underruns, audio queue "
                 "up to \\d+ ms, (\\d+) presented more than a frame from their sound")))
      << stats;
  const double frames = std::stod(m[1]);
  const double presented = std::stod(m[2]);
  EXPECT_NEAR(frames, 60 * 70.086, 2);
  EXPECT_EQ(m[3], "0") << "gaps in the sound";
  // A busy machine may leave frames out, but the picture goes on, and
  // nearly every frame shown is the one of the sound heard.
  EXPECT_GT(presented, 0.5 * frames);
  EXPECT_LE(std::stod(m[4]), 0.05 * presented) << "frames shown out of step with the sound";
}

}  // namespace
