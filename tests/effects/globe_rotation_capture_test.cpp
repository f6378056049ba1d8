// Runs the globe and the rotation headless, as a user would see them, and
// looks at the captured frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/png_read.h"
#include "host/scratch.h"

namespace {

bool Uniform(const RgbImage& image) {
  for (size_t i = 3; i < image.rgb.size(); ++i) {
    if (image.rgb[i] != image.rgb[i % 3]) return false;
  }
  return true;
}

TEST(GlobeRotationCaptureTest, FlashThenGlobeThenTurnsAboutTheCentre) {
  ScratchDir dir;
  const std::string command = "cd " + dir.path().string() + " && " + without_settings() +
                              "TAVIMOR_PRESENTER=headless TAVIMOR_CAPTURE_DIR=capture " +
                              CAPTURE_PROGRAM + " >out 2>&1";
  ASSERT_EQ(run_shell(command), 0) << read_file(dir / "out");
  std::set<std::string> names;  // frame_NNNNNN.png sort by frame number
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "capture")) {
    names.insert(entry.path().filename().string());
  }
  std::vector<RgbImage> frames;
  for (const std::string& name : names) frames.push_back(read_png(dir / ("capture/" + name)));
  // The flash: the mode's default entry 254 everywhere, white.
  const auto flash = std::find_if(frames.begin(), frames.end(), [](const RgbImage& image) {
    return Uniform(image) && image.rgb[0] == 255 && image.rgb[1] == 255;
  });
  ASSERT_NE(flash, frames.end());
  const auto globe =
      std::find_if(flash, frames.end(), [](const RgbImage& i) { return !Uniform(i); });
  // 431 ticks of the globe and 96 of the rotation; the ticks run 1.2 %
  // ahead of the display, which shows about 1.2 % fewer frames.
  ASSERT_GE(frames.end() - globe, 515);
  ASSERT_LE(frames.end() - globe, 531);
  // Every rotated frame shows the same picture pixel at the centre, and
  // the turning moves every other one.
  const auto rotation = frames.end() - 90;
  const std::vector<uint8_t> centre(rotation->at(160, 100), rotation->at(160, 100) + 3);
  for (auto f = rotation; f != frames.end(); ++f) {
    ASSERT_TRUE(std::equal(centre.begin(), centre.end(), f->at(160, 100))) << f - rotation;
  }
  EXPECT_NE(rotation->rgb, (rotation + 8)->rgb);
  // The background's blue ramp fills the globe's first frame, the globe
  // still above the screen.
  for (int y = 0; y < 200; y += 7) {
    for (int x = 0; x < 320; x += 7) {
      const uint8_t* rgb = globe->at(x, y);
      ASSERT_TRUE(rgb[2] > rgb[1] && rgb[1] > rgb[0]) << x << "," << y;
    }
  }
}

}  // namespace
