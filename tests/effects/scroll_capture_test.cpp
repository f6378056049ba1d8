// Runs the scroller headless with a scripted key, as a user would, and looks
// at the captured frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "effects/scroll_layers.h"
#include "host/png_read.h"
#include "host/scratch.h"

namespace {

// The palette's colour of index i, as the capture writes it.
std::vector<uint8_t> Rgb(uint8_t i) {
  static const std::vector<uint8_t> palette = scroll_layers::Palette();
  std::vector<uint8_t> rgb(3);
  for (int c = 0; c < 3; ++c) {
    const uint8_t level = palette[3 * i + c] >> 2;
    rgb[c] = static_cast<uint8_t>(level << 2 | level >> 4);
  }
  return rgb;
}

bool Black(const RgbImage& image) {
  for (uint8_t v : image.rgb) {
    if (v != 0) return false;
  }
  return true;
}

TEST(ScrollCaptureTest, ScrollsUntilTheKeyThenTextMode) {
  ScratchDir dir;
  const std::string command = std::string("TAVIMOR_PRESENTER=headless TAVIMOR_KEY_AT=4 ") +
                              "TAVIMOR_CAPTURE_DIR=" + (dir / "capture") + " " + CAPTURE_PROGRAM +
                              " >" + (dir / "out") + " 2>&1";
  ASSERT_EQ(run_shell(command), 0) << read_file(dir / "out");
  std::set<std::string> names;  // frame_NNNNNN.png sort by frame number
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "capture")) {
    names.insert(entry.path().filename().string());
  }
  // Four seconds: the front layer rises to 120 and comes back down.
  ASSERT_GT(names.size(), 270u);

  const std::vector<uint8_t> middle = scroll_layers::Middle();
  std::vector<int> positions;  // the front layer's row marker in screen row 0
  bool ended = false;
  for (const std::string& name : names) {
    const RgbImage image = read_png(dir / ("capture/" + name));
    ASSERT_EQ(image.width, 320) << name;
    if (Black(image)) {
      // Text mode before the section and after the key; nothing comes back.
      ended = ended || !positions.empty();
      continue;
    }
    ASSERT_FALSE(ended) << name;
    for (int y = 154; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const std::vector<uint8_t> rgb = Rgb(middle[320 * y + x]);
        ASSERT_TRUE(std::equal(rgb.begin(), rgb.end(), image.at(x, y)))
            << name << " " << x << "," << y;
      }
    }
    int marker = -1;
    for (int i = 1; i <= 121; ++i) {
      const std::vector<uint8_t> rgb = Rgb(static_cast<uint8_t>(i));
      if (std::equal(rgb.begin(), rgb.end(), image.at(4 * scroll_layers::kMarkerGroup, 0)))
        marker = i - 1;
    }
    positions.push_back(marker);
  }
  EXPECT_TRUE(ended);
  // The loop runs on the sync timer's ticks, which drift against the
  // retrace: now and then a page misses its frame and the next one shows
  // it, or the page in the making, so a step may be 0 to 3 rows; mostly 1.
  // The motion turns only at the top (120) and at the bottom (0).
  ASSERT_GT(positions.size(), 250u);
  EXPECT_EQ(*std::max_element(positions.begin(), positions.end()), 120);
  size_t single_steps = 0;
  int direction = 1;
  for (size_t i = 2; i < positions.size(); ++i) {
    int step = positions[i] - positions[i - 1];
    if (step * direction < 0 && (positions[i - 1] >= 117 || positions[i - 1] <= 3)) {
      direction = -direction;
    }
    step *= direction;
    EXPECT_TRUE(step >= 0 && step <= 3)
        << "frame " << i << ": " << positions[i - 1] << " to " << positions[i];
    if (step == 1) ++single_steps;
  }
  EXPECT_EQ(direction, 1);  // up, down, and up again by the end
  EXPECT_GT(single_steps, positions.size() * 9 / 10);
}

}  // namespace
