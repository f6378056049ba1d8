// The song is the presentation's clock: the whole program on the generated
// data, in this process, with the song's state looked at on every frame.
// Each section starts or ends within a frame of the song event it follows;
// the dance's unpaced water frames (25 ms each) may add two more.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/pcx_load.h"
#include "driver/tavimor.h"
#include "effects/draw_chain.h"
#include "effects/water.h"
#include "pc/machine.h"
#include "program_fixture.h"

// The program keeps its pictures until it ends, as the DOS program did;
// that is not a leak worth a report.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

namespace {

const std::string kData = std::string(TAVIMOR_BINARY_DIR) + "/data";
constexpr pc::Time kKeyAt = 110 * pc::kSecond;
using Dac = std::array<uint8_t, 768>;
using Picture = std::vector<uint8_t>;

// What one displayed frame showed, and where the song stood.
struct Seen {
  uint16_t split = 0;
  bool grey = false;    // the interference's ramp
  bool flash = false;   // every entry one colour: the globe's set-up
  bool water = false;   // the dance's colours
  int letter = -1;      // the letter picture shown whole, if one is
  uint64_t pixels = 0;  // a hash, to tell when the picture changes
  bool title = false;   // the title picture
  int32_t order = -1;
  bool strike = false;  // sample 11 on channel 5, louder than 1
  uint8_t sample3 = 0;
};

struct Recorder : pc::Host {
  std::vector<Seen> seen;
  std::vector<Picture> letters;
  Picture title;
  Dac water{};
  pc::Time first_sound = -1;
  // The frames in the background's palette, from the globe's first to the
  // black of the mode set after the rotation.
  Dac globe{};
  std::vector<std::string> globe_frames;
  bool globe_done = false;

  void audio(const pc::AudioBlock& block) override {
    if (first_sound < 0 && !block.data.empty()) first_sound = block.start;
  }

  void frame(const pc::Frame& f) override {
    Seen s;
    s.split = pc::Machine::current().vga().line_compare();
    s.grey = s.flash = !f.text;
    for (int i = 0; i < 256; ++i) {
      for (int c = 0; c < 3; ++c) {
        s.grey = s.grey && f.dac[3 * i + c] == i >> 2;
        s.flash = s.flash && f.dac[3 * i + c] == f.dac[c];
      }
    }
    s.water = !f.text && f.dac == water;
    for (size_t l = 0; l < letters.size(); ++l) {
      if (std::equal(letters[l].begin(), letters[l].end(), f.pixels.begin())) {
        s.letter = static_cast<int>(l);
      }
    }
    s.title = !f.text && std::equal(title.begin(), title.end(), f.pixels.begin());
    s.pixels = 0xCBF29CE484222325ull;
    for (const uint8_t p : f.pixels) s.pixels = (s.pixels ^ p) * 0x100000001B3ull;
    if (SongStatus != nullptr) {
      s.order = SongStatus->OrderNumber;
      s.strike = SongStatus->SampleNumber[5] == 11 && SongStatus->TrackVolume[5] > 1;
      s.sample3 = SongStatus->SampleNumber[3];
    }
    seen.push_back(s);
    if (!globe_done && !f.text && f.dac == globe) {
      const bool black =
          std::all_of(f.pixels.begin(), f.pixels.end(), [](uint8_t p) { return p == 0; });
      globe_done = black && !globe_frames.empty();
      if (!black) globe_frames.emplace_back(f.pixels.begin(), f.pixels.end());
    }
  }
};

template <typename Test>
size_t first(const std::vector<Seen>& seen, size_t from, Test test) {
  for (size_t i = from; i < seen.size(); ++i) {
    if (test(seen[i])) return i;
  }
  return seen.size();
}

class SongClockTest : public program_test::ProgramTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir(kData.c_str()), 0) << kData;
    int32_t x = 0, y = 0;
    uint8_t* title = Load_PCX("disk.pcx", &x, &y);
    ASSERT_NE(title, nullptr);
    host_.title.assign(title, title + 64000);
    std::free(title);
    for (const char* name : {"e.pcx", "l.pcx", "m.pcx", "i.pcx"}) {
      int32_t x = 0, y = 0;
      uint8_t* picture = Load_PCX(name, &x, &y);
      ASSERT_NE(picture, nullptr) << name;
      host_.letters.emplace_back(picture, picture + 64000);
      std::free(picture);
    }
    Colour_Palette();
    host_.water = m_.vga().dac();
    uint8_t* palette = Load_PCX_Palette("mc_spin1.pcx");
    ASSERT_NE(palette, nullptr);
    for (int i = 0; i < 768; ++i) host_.globe[i] = palette[i] >> 2;
    std::free(palette);
    m_.keyboard().press_at(kKeyAt, ' ');
    ASSERT_EQ(tavimor::main(0, nullptr), 0);
    ASSERT_EQ(chdir("/"), 0);
  }

  Recorder host_;
  pc::Machine m_{host_};
};

// Loading takes the time it took a PC of the time: the title stays up
// while thirteen files are read and the tables built, and the song starts
// once the loading is done, while the noise table is still being built.
TEST_F(SongClockTest, TitleShowsWhileEverythingLoads) {
  const std::vector<Seen>& seen = host_.seen;
  const size_t on = first(seen, 0, [](const Seen& s) { return s.title; });
  const size_t off = first(seen, on, [](const Seen& s) { return !s.title; });
  const size_t grey = first(seen, on, [](const Seen& s) { return s.grey; });
  ASSERT_LT(off, seen.size());
  const double frame_hz = 25175000.0 / 359200;
  EXPECT_GE((off - on) / frame_hz, 2.0);
  EXPECT_LE((off - on) / frame_hz, 5.0);
  // The sound starts after the title is up, and after it the grey ramp
  // goes on the title while the noise table is built.
  ASSERT_GE(host_.first_sound, 0);
  const pc::Time frame_time = pc::clock_edge_time(pc::Vga::kDotsPerFrame, pc::Vga::kDotHz);
  EXPECT_GT(host_.first_sound, static_cast<pc::Time>(on) * frame_time);
  EXPECT_LT(host_.first_sound, static_cast<pc::Time>(grey + 1) * frame_time);
  EXPECT_LT(grey, off);
  EXPECT_GT((off - grey) / frame_hz, 0.1);  // "Gererating Table"
}

// On the show's own data, every frame of the globe is one whole draw and
// every frame of the rotation one of its pictures (at least in the rows
// the beam reached before the next draw did), in the order drawn.
TEST_F(SongClockTest, EveryGlobeAndRotationDrawReachesTheScreenInOrder) {
  auto picture = [](const char* name) {
    int32_t x = 0, y = 0;
    uint8_t* pixels = Load_PCX(name, &x, &y);
    std::vector<uint8_t> copy(pixels, pixels + (pixels ? 320 * y : 0));
    std::free(pixels);
    return copy;
  };
  ASSERT_EQ(chdir(kData.c_str()), 0);
  std::ifstream file("globedat.dat", std::ios::binary);
  std::vector<uint8_t> table((std::istreambuf_iterator<char>(file)), {});
  table.resize(64000);
  draw_chain::GlobeModel globe(table, picture("elm_red2.pcx"), picture("mc_spin1.pcx"));
  ASSERT_EQ(chdir("/"), 0);
  std::vector<std::string> draws;
  for (const draw_chain::Indexed& view : globe.Run()) draws.emplace_back(view.begin(), view.end());
  const size_t globe_draws = draws.size();
  for (const draw_chain::Indexed& turned : draw_chain::RotationPictures(globe.Copy1())) {
    draws.emplace_back(turned.begin(), turned.end());
  }
  ASSERT_TRUE(host_.globe_done);
  const draw_chain::Walk walk = draw_chain::Follow(host_.globe_frames, draws, globe_draws, 320);
  ASSERT_EQ(walk.failure, "");
  // As on the real adapter, two of the 96 can miss the screen: one whose
  // start offset is replaced before a retrace latched it (the ticks run
  // 1.2 % ahead of the display), and the last, whose flip main's mode set
  // overtakes one tick after it was drawn. The walk reaches the last but
  // one, never going back.
  EXPECT_GE(walk.last, draws.size() - 2);
  EXPECT_LE(walk.missing.size(), 2u) << "first missing: " << walk.missing.front();
  EXPECT_TRUE(walk.missing.size() < 2 || walk.missing.back() == 95) << walk.missing.back();
}

TEST_F(SongClockTest, EverySectionStartsAndEndsWhereTheSongSays) {
  const std::vector<Seen>& seen = host_.seen;
  // The interference ends with its fourth trigger, sample 17 on channel 3:
  // its last new picture (the clean fourth) comes as the sample stops.
  const size_t grey = first(seen, 0, [](const Seen& s) { return s.grey; });
  const size_t seventeen = first(seen, grey, [](const Seen& s) { return s.sample3 == 17; });
  const size_t stopped = first(seen, seventeen, [](const Seen& s) { return s.sample3 != 17; });
  ASSERT_LT(stopped, seen.size());
  size_t last_drawn = grey;
  for (size_t i = grey + 1; i < seen.size() && seen[i].grey; ++i) {
    if (seen[i].pixels != seen[i - 1].pixels) last_drawn = i;
  }
  EXPECT_GE(last_drawn + 1, stopped);
  EXPECT_LE(last_drawn, stopped + 1);

  // The globe starts at position 2: its flash hides the set-up.
  const size_t two = first(seen, grey, [](const Seen& s) { return s.order >= 2; });
  const size_t flash = first(seen, grey, [](const Seen& s) { return s.flash; });
  EXPECT_GE(flash, two);
  EXPECT_LE(flash, two + 1);

  // The dance ends at position 20: the scroller's split line follows.
  const size_t dance = first(seen, flash, [](const Seen& s) { return s.water; });
  const size_t twenty = first(seen, dance, [](const Seen& s) { return s.order >= 20; });
  const size_t scroller = first(seen, dance, [](const Seen& s) { return s.split == 307; });
  ASSERT_LT(scroller, seen.size());
  EXPECT_GE(scroller, twenty);
  EXPECT_LE(scroller, twenty + 3);

  // Each strike of sample 11 on channel 5 puts up the next of E L M I M E
  // within a frame (a water step more at the most, under five frames),
  // then two rests.
  const int word[8] = {0, 1, 2, 3, 2, 0, -1, -1};
  int strikes = 0, letters = 0;
  for (size_t i = dance; i < scroller; ++i) {
    if (!seen[i].strike || (i > dance && seen[i - 1].strike)) continue;
    const int expected = word[strikes++ % 8];
    size_t shown = i;
    while (shown < i + 6 && seen[shown].letter < 0) ++shown;
    if (expected < 0) {
      EXPECT_EQ(shown, i + 6) << "a rest shows a letter at frame " << i;
    } else {
      ASSERT_LT(shown, i + 6) << "strike " << strikes << " at frame " << i << " shows nothing";
      EXPECT_EQ(seen[shown].letter, expected) << "strike " << strikes;
      ++letters;
    }
  }
  // A strike a bar through the dance, 25 to 45 seconds of it: the word
  // three times at least.
  EXPECT_GE(strikes, 22);
  EXPECT_LE(strikes, 31);
  EXPECT_EQ(letters, (strikes / 8) * 6 + std::min(strikes % 8, 6));
}

}  // namespace
