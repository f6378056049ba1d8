// Runs the whole program headless on the show song and the pictures the
// capture program draws, and reads the sections off the captured frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "display/pcx_load.h"
#include "effects/water.h"
#include "host/png_read.h"
#include "host/scratch.h"
#include "pc/machine.h"
#include "services/vga.h"

namespace {

// The DAC's 6 bits of a component, widened as the capture writes them.
uint8_t Widened(uint8_t dac) {
  return static_cast<uint8_t>(dac << 2 | dac >> 4);
}

bool Grey(const RgbImage& image) {
  for (size_t i = 0; i < image.rgb.size(); i += 3) {
    if (image.rgb[i] != image.rgb[i + 1] || image.rgb[i] != image.rgb[i + 2]) return false;
  }
  return true;
}

// Every pixel has one of the colours.
bool In_Colours(const RgbImage& image, const std::set<uint32_t>& colours) {
  for (size_t i = 0; i < image.rgb.size(); i += 3) {
    const uint32_t rgb = image.rgb[i] << 16 | image.rgb[i + 1] << 8 | image.rgb[i + 2];
    if (colours.count(rgb) == 0) return false;
  }
  return true;
}

// Index of the letter picture the frame shows in the water's colours
// (white strokes 217 = (62, 62, 62), calm ground 128 = (8, 0, 62)), or -1.
int Letter(const RgbImage& image, const std::vector<std::vector<uint8_t>>& letters) {
  for (size_t k = 0; k < letters.size(); ++k) {
    bool same = true;
    for (int i = 0; i < 64000 && same; ++i) {
      const uint8_t* rgb = image.at(i % 320, i / 320);
      const bool stroke = letters[k][i] == 217;
      same = rgb[0] == Widened(stroke ? 62 : 8) && rgb[1] == Widened(stroke ? 62 : 0) &&
             rgb[2] == Widened(62);
    }
    if (same) return static_cast<int>(k);
  }
  return -1;
}

TEST(ShowCaptureTest, InterferenceThenOneLetterAStrikeOverTheWaterThenTheScroller) {
  ScratchDir dir;
  const std::string command = "cd " + dir.path().string() + " && " + without_settings() +
                              "TAVIMOR_PRESENTER=headless TAVIMOR_KEY_AT=17 "
                              "TAVIMOR_CAPTURE_EVERY=2 TAVIMOR_CAPTURE_DIR=capture " +
                              SHOW_CAPTURE_PROGRAM + " >out 2>&1";
  ASSERT_EQ(run_shell(command), 0) << read_file(dir / "out");
  std::vector<std::vector<uint8_t>> letters;
  std::set<uint32_t> water_colours;
  {
    pc::Machine m;
    Colour_Palette();
    outp(DAC_READ_INDEX, 0);
    for (int i = 0; i < 256; ++i) {
      uint32_t rgb = 0;
      for (int c = 0; c < 3; ++c) rgb = rgb << 8 | Widened(inp(DAC_DATA));
      water_colours.insert(rgb);
    }
    for (const char* name : {"e.pcx", "l.pcx", "m.pcx", "i.pcx"}) {
      int32_t x = 0, y = 0;
      uint8_t* pixels = Load_PCX((dir / name).c_str(), &x, &y);
      ASSERT_NE(pixels, nullptr) << name;
      letters.emplace_back(pixels, pixels + 64000);
      std::free(pixels);
    }
  }
  std::set<std::string> names;  // frame_NNNNNN.png sort by frame number
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "capture")) {
    if (entry.path().extension() == ".png") names.insert(entry.path().string());
  }
  // Grey frames (title, interference) first, then the water's colours with
  // the letters, then the scroller's.
  enum Part { kGrey, kDance, kScroller } part = kGrey;
  size_t grey = 0, water = 0;
  std::vector<int> shown;  // the letters in the order they came, each once
  int previous = -1;
  for (const std::string& name : names) {
    const RgbImage image = read_png(name);
    ASSERT_EQ(image.width, 320) << name;
    const int letter = Letter(image, letters);
    if (Grey(image)) {
      // The black frame of the mode set before the dance is grey too.
      ASSERT_EQ(part, kGrey) << name;
      ++grey;
      continue;
    }
    if (letter >= 0 || (part != kScroller && In_Colours(image, water_colours))) {
      part = kDance;
      if (letter < 0) ++water;
      if (letter >= 0 && previous < 0) shown.push_back(letter);
      previous = letter;
      continue;
    }
    if (part == kDance) part = kScroller;
  }
  // The interference's 2.5 s and more, at 35 captures a second.
  EXPECT_GT(grey, 100u);
  EXPECT_GT(water, 40u);
  EXPECT_EQ(part, kScroller);
  // E L M I M E, two rests, E L M I M E: the strikes after the rotation's
  // three turns, most of them caught (a letter holds about 17 frames).
  const std::vector<int> word = {0, 1, 2, 3, 2, 0, 0, 1, 2, 3, 2, 0};
  EXPECT_EQ(shown, word);
}

}  // namespace
