// The interference and the dance on the emulated PC: first on song fields
// a script sets at every timer tick, then the interference on a song.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "display/palette.h"
#include "driver/show_song.h"
#include "driver/tavimor.h"
#include "effects/interfer.h"
#include "host/scratch.h"
#include "pc/machine.h"
#include "pcx_files.h"
#include "program_fixture.h"
#include "services/timer.h"
#include "services/vga.h"

namespace {

using Picture = std::vector<uint8_t>;

// Four pictures of values 64 to 191, each its own shift of one pattern, so
// that no picture's pixels pass for another's darkened or brightened.
std::vector<Picture> Pictures() {
  std::vector<Picture> pictures(4, Picture(FRAME_BYTES));
  for (uint32_t k = 0; k < 4; ++k) {
    for (uint32_t i = 0; i < FRAME_BYTES; ++i) {
      pictures[k][i] = static_cast<uint8_t>(64 + (i % 320 + 2 * (i / 320) + 37 * k) % 128);
    }
  }
  return pictures;
}

std::vector<uint8_t> Screen() {
  const uint8_t* window = VGA_Window();
  return {window, window + FRAME_BYTES};
}

class ScriptedSongTest : public program_test::ProgramTest {
 protected:
  void SetUp() override {
    BIOS_Set_Video_Mode(0x13);
    screen = VGA_Window();
    SongStatus = &status_;
    on_tick_ = nullptr;
  }
  void TearDown() override { SongStatus = nullptr; }

  // Stands in for the sync timer: a tick every 17000 PIT ticks that counts
  // RetraceCount and hands the tick's number to the test.
  static void Tick() {
    RetraceCount = RetraceCount + 1;
    on_tick_(RetraceCount);
    outp(0x20, 0x20);
  }
  static void Start_Ticks() {
    DOS_Set_Vector(0x08, {Get_CS(), Tick});
    outp(0x43, 0x36);
    outp(0x40, 17000 & 0xFF);
    outp(0x40, 17000 >> 8);
  }

  // The sections' pictures come from a disk that takes no time, so that
  // the script's ticks meet the section's loop from its start.
  pc::Host host_;
  pc::Machine m{host_,
                {.current_directory = {}, .disk_access = 0, .disk_bytes_per_second = INT64_MAX}};
  struct SongStatus status_ {};
  static inline std::function<void(uint32_t)> on_tick_;
};

// What the song holds on channels 2 and 3 for one frame, and the frame the
// section must draw then.
struct Frame_Script {
  uint8_t s2;
  int8_t v2;
  uint8_t s3;
  int8_t v3;
  int picture;
  int32_t level;
};

TEST_F(ScriptedSongTest, InterferenceStagesLevelsAndPictures) {
  std::vector<Frame_Script> script;
  auto quiet = [&](int picture, int32_t from, int32_t to) {
    for (int32_t level = from; level <= to; level += 16)
      script.push_back({0, 0, 0, 0, picture, level});
  };
  // Sample 6 on channel 3 wins over sample 4 on channel 2: stage 1 at
  // volume 30, not stage 3 at 62.
  script.push_back({4, 62, 6, 30, 0, 128});
  quiet(0, 144, 240);
  script.push_back({0, 0, 0, 0, 1, 255});  // behind full noise, picture 2 goes in
  script.push_back({0, 0, 5, 62, 1, 0});
  script.push_back({0, 0, 5, 63, 1, -4});
  script.push_back({0, 0, 5, 0, 1, 248});
  script.push_back({0, 0, 0, 0, 2, 255});
  script.push_back({4, 40, 0, 0, 2, 88});
  quiet(2, 104, 248);
  script.push_back({0, 0, 0, 0, 3, 255});
  script.push_back({0, 0, 17, 62, 3, 0});
  script.push_back({0, 0, 17, 50, 3, 48});
  script.push_back({0, 0, 0, 0, 3, 0});  // the fourth trigger has stopped: one clean last frame

  auto apply = [&](const Frame_Script& f) {
    status_.SampleNumber[2] = f.s2;
    status_.TrackVolume[2] = f.v2;
    status_.SampleNumber[3] = f.s3;
    status_.TrackVolume[3] = f.v3;
  };
  std::vector<std::vector<uint8_t>> shown;
  // The ticks while the noise table is built come before the first frame.
  on_tick_ = [&](uint32_t) {
    if (RandomTablePosition == 0) return;
    shown.push_back(Screen());
    if (shown.size() < script.size()) apply(script[shown.size()]);
  };
  apply(script[0]);
  const std::vector<Picture> pictures = Pictures();
  Start_Ticks();
  Interference_Section(pictures[0].data(), pictures[1].data(), pictures[2].data(),
                       pictures[3].data());

  EXPECT_EQ(m.console().transcript(), "Gererating Table\n");
  // Each frame waited for one tick; the section returned after the last.
  ASSERT_EQ(shown.size(), script.size());
  on_tick_ = [](uint32_t) {};  // the ticks while the table below is built
  uint16_t* table = Generate_Random_Table();
  ASSERT_NE(table, nullptr);
  for (size_t n = 0; n < script.size(); ++n) {
    RandomTablePosition = static_cast<uint32_t>(64000 * n % 131072);
    const Frame_Script& f = script[n];
    Draw_Random_Screen(table, pictures[f.picture].data(), f.level, Half_Level(f.level));
    EXPECT_EQ(shown[n], Screen()) << "frame " << n << ": picture " << f.picture + 1 << " level "
                                  << f.level;
  }
  std::free(table);
  EXPECT_EQ(shown.back(), pictures[3]);
}

// Letter pictures as files, each its own pattern, with a palette.
class DanceTest : public ScriptedSongTest {
 protected:
  void SetUp() override {
    ScriptedSongTest::SetUp();
    const char* names[] = {"e.pcx", "l.pcx", "m.pcx", "i.pcx"};
    pcx_test::Bytes palette(768);
    for (size_t i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(255 - i / 3);
    for (int k = 0; k < 4; ++k) {
      Picture letter(FRAME_BYTES);
      for (uint32_t i = 0; i < FRAME_BYTES; ++i) {
        letter[i] = static_cast<uint8_t>(i % 320 * (k + 2) + i / 320 + 61 * k);
      }
      letters_.push_back(letter);
      pcx_test::Write_File((dir_ / names[k]),
                           pcx_test::Pcx_File(pcx_test::Header(0, 0, 319, 199, 320),
                                              pcx_test::Encode(letter), palette));
    }
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir("/"), 0);
    ScriptedSongTest::TearDown();
  }

  ScratchDir dir_;
  std::vector<Picture> letters_;
};

// From its first tick on, until the next window, channel 5 holds sample
// 11 at a volume (0: nothing) and the song stands at a position.
struct Window {
  uint32_t from;
  int8_t volume;
  int32_t order;
};

TEST_F(DanceTest, OneLetterAStrikeRestsFreezeTheWaterAndTheEndKeepsTheLetter) {
  const Window windows[] = {{0, 0, 2},   {10, 64, 2},  {30, 0, 2},   {40, 1, 2},   {50, 64, 3},
                            {60, 0, 3},  {65, 64, 4},  {75, 0, 4},   {80, 64, 5},  {90, 0, 5},
                            {95, 64, 6}, {105, 0, 6},  {110, 64, 7}, {120, 0, 7},  {125, 64, 8},
                            {135, 0, 8}, {140, 64, 9}, {150, 0, 9},  {155, 64, 9}, {165, 64, 20}};
  std::vector<std::vector<uint8_t>> shown(1);
  auto apply = [&](const Window& w) {
    status_.SampleNumber[5] = w.volume == 0 ? 0 : 11;
    status_.TrackVolume[5] = w.volume;
    status_.OrderNumber = w.order;
  };
  on_tick_ = [&](uint32_t tick) {
    shown.push_back(Screen());
    for (const Window& w : windows) {
      if (w.from == tick) apply(w);
    }
  };
  apply(windows[0]);
  Start_Ticks();
  Dance_Section();
  ASSERT_GE(shown.size(), 165u);
  EXPECT_LE(shown.size(), 167u);  // the end comes with the tick that reaches position 20

  // A strike is seen once the water step in progress is done (under five
  // ticks), and the letter is copied after the next tick.
  auto held = [&](uint32_t from, uint32_t to, const Picture& picture) {
    for (uint32_t t = from + 7; t <= to; ++t) {
      ASSERT_EQ(shown[t], picture) << "tick " << t;
    }
  };
  held(10, 30, letters_[0]);
  held(50, 60, letters_[1]);
  held(65, 75, letters_[2]);
  held(80, 90, letters_[3]);
  held(95, 105, letters_[2]);
  held(110, 120, letters_[0]);
  held(155, shown.size() - 1, letters_[0]);
  EXPECT_EQ(Screen(), letters_[0]);  // the last letter stays for what comes next

  // The water paints over a letter but for its one-pixel border.
  const std::vector<uint8_t>& after = shown[40];
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 320, letters_[0].begin()));
  EXPECT_NE(after, letters_[0]);
  // Volume 1 is no strike: the water moves on.
  EXPECT_NE(shown[41], shown[49]);
  // The seventh and eighth strikes show nothing: the last water frame stays.
  for (const uint32_t from : {125u, 140u}) {
    EXPECT_NE(shown[from - 3], shown[from + 6]) << from;
    for (uint32_t t = from + 6; t <= from + 10; ++t) ASSERT_EQ(shown[t], shown[from + 6]) << t;
  }
  // Between strikes the water runs unpaced, at its modelled cost: about 16
  // steps a second, a step every four or five ticks.
  EXPECT_NE(shown[4], shown[10]);
}

TEST_F(DanceTest, WithoutTheLettersPaletteTheSectionEndsWithOneLine) {
  pcx_test::Bytes file = pcx_test::Read_File((dir_ / "i.pcx"));
  file[1] = 3;  // a version without a palette
  pcx_test::Write_File((dir_ / "i.pcx"), file);
  Grey_Palette();
  Dance_Section();
  EXPECT_EQ(m.console().transcript(),
            "Wrong PCX file version, file i.pcx\nNo palette in i.pcx: no letter dance\n");
  pc::Frame now;
  m.vga().compose(now);
  EXPECT_EQ(now.dac[3 * 128], 128 >> 2);  // still grey: no water palette
  EXPECT_TRUE(std::all_of(now.pixels.begin(), now.pixels.end(), [](uint8_t p) { return p == 0; }));
}

struct Recorder : pc::Host {
  std::vector<pc::Frame> frames;
  void frame(const pc::Frame& f) override {
    if (!f.text) frames.push_back(f);
  }
};

class InterferenceOnASongTest : public program_test::ProgramTest {
 protected:
  InterferenceOnASongTest() { first_17_ = last_17_ = 0; }
  static void Pump_And_Watch() {
    Music_Player_Int();
    if (SongStatus->SampleNumber[3] == 17) {
      if (first_17_ == 0) first_17_ = RetraceCount;
      last_17_ = RetraceCount;
    }
  }
  // Ticks at which channel 3 held the last trigger, sample 17.
  static inline uint32_t first_17_, last_17_;
};

// The picture a frame could have been drawn from: each pixel is the
// picture's, one clamped to 0 or 255, or off by one level shared by the
// row (the section draws while the beam scans, so a frame's lower rows
// can come from the next draw). -1 for none.
int Drawn_From(const pc::Frame& f, const std::vector<Picture>& pictures) {
  for (int k = 0; k < 4; ++k) {
    int32_t level = -1;
    bool fits = true;
    for (uint32_t i = 0; i < FRAME_BYTES && fits; ++i) {
      if (i % 320 == 0) level = -1;
      const int32_t shown = f.pixels[i], p = pictures[k][i];
      if (shown == p || shown == 0 || shown == 255) continue;
      const int32_t d = std::abs(shown - p);
      if (level < 0) level = d;
      fits = d == level;
    }
    if (fits) return k;
  }
  return -1;
}

bool Full_Noise(const pc::Frame& f) {
  return std::all_of(f.pixels.begin(), f.pixels.end(),
                     [](uint8_t p) { return p == 0 || p == 255; });
}

// The song's four triggers, mixed by the pump from the sync timer as in
// the program (no card: the song keeps its tempo silently).
TEST_F(InterferenceOnASongTest, EachPictureCleanOnItsTriggerSwappedBehindNoise) {
  Recorder host;
  pc::Machine m{host};
  ScratchDir dir;
  show_song::Write((dir / "tavimor.mod"));
  Song = Load_Mod_File((dir / "tavimor.mod").c_str());
  ASSERT_NE(Song, nullptr);
  SongStatus = Start_Playing_Mod(Song);
  Start_Silent_Song();
  BIOS_Set_Video_Mode(0x13);
  Grey_Palette();
  SyncTimerClient = Pump_And_Watch;
  Install_Sync_Timer();
  const std::vector<Picture> pictures = Pictures();
  Interference_Section(pictures[0].data(), pictures[1].data(), pictures[2].data(),
                       pictures[3].data());

  // It returned once sample 17 had stopped: one frame without it (stage
  // 5), drawn and waited for.
  EXPECT_NE(SongStatus->SampleNumber[3], 17);
  ASSERT_NE(last_17_, 0u);
  EXPECT_LE(RetraceCount - last_17_, 2u);
  EXPECT_GT(last_17_ - first_17_, 15u);  // the trigger sounded a while
  EXPECT_EQ(SongStatus->OrderNumber, 1);
  pc::Frame now;
  m.vga().compose(now);
  EXPECT_TRUE(std::equal(now.pixels.begin(), now.pixels.end(), pictures[3].begin()));

  // The frames from the first one drawn: each is a picture through noise
  // or full noise; the pictures come in order, each shown clean, and a
  // new one only after full noise.
  int current = 0;
  bool noise_since = false;
  std::vector<int> clean(4, 0);
  for (const pc::Frame& f : host.frames) {
    if (std::all_of(f.pixels.begin(), f.pixels.end(), [](uint8_t p) { return p == 0; })) continue;
    if (Full_Noise(f)) {
      noise_since = true;
      continue;
    }
    const int k = Drawn_From(f, pictures);
    ASSERT_GE(k, current) << "frame " << f.number;
    if (k != current) {
      ASSERT_EQ(k, current + 1) << "frame " << f.number;
      ASSERT_TRUE(noise_since) << "picture " << k + 1 << " without noise before, frame "
                               << f.number;
      current = k;
    }
    noise_since = false;
    if (std::equal(f.pixels.begin(), f.pixels.end(), pictures[k].begin())) ++clean[k];
  }
  EXPECT_EQ(current, 3);
  // A trigger at its default volume 62 leaves the picture clean until the
  // first set volume a row later; the first picture also starts clean.
  for (int k = 0; k < 4; ++k) EXPECT_GE(clean[k], 1) << "picture " << k + 1;

  Remove_Sync_Timer();
  Free_Mod_File(Song);
  Song = nullptr;
  std::free(SongStatus);
  SongStatus = nullptr;
  std::free(SoundBuffer[0]);
  SoundBuffer[0] = nullptr;
  SilentSong = FALSE;
}

}  // namespace
