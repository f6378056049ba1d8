// Runs the globe and the rotation headless, as a user would see them, and
// looks at the captured frames: against models of what each draw leaves
// in display memory, every frame must be one whole draw, in the order
// drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "effects/draw_chain.h"
#include "effects/globe_data.h"
#include "effects/rotate.h"
#include "host/png_read.h"
#include "host/scratch.h"
#include "pc/machine.h"

namespace {

bool Uniform(const RgbImage& image) {
  for (size_t i = 3; i < image.rgb.size(); ++i) {
    if (image.rgb[i] != image.rgb[i % 3]) return false;
  }
  return true;
}

// A picture as the capture writes it: the palette's 8-bit levels through
// the DAC's 6 bits and back.
std::string Rgb(const draw_chain::Indexed& picture, const std::vector<uint8_t>& palette) {
  std::string rgb(3 * picture.size(), '\0');
  for (size_t i = 0; i < picture.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      const int v = palette[3 * picture[i] + c] >> 2;
      rgb[3 * i + c] = static_cast<char>(v << 2 | v >> 4);
    }
  }
  return rgb;
}

class GlobeRotationCaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ScratchDir dir;
    const std::string command = "cd " + dir.path().string() + " && " + without_settings() +
                                "TAVIMOR_PRESENTER=headless TAVIMOR_CAPTURE_DIR=capture " +
                                CAPTURE_PROGRAM + " >out 2>&1";
    status_ = run_shell(command);
    output_ = read_file(dir / "out");
    std::set<std::string> names;  // frame_NNNNNN.png sort by frame number
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "capture")) {
      names.insert(entry.path().filename().string());
    }
    frames_ = new std::vector<RgbImage>;
    for (const std::string& name : names) frames_->push_back(read_png(dir / ("capture/" + name)));
    const std::string source = read_file(dir / "rotation_source.raw");
    source_ = new std::vector<uint8_t>(source.begin(), source.end());
  }
  static void TearDownTestSuite() {
    delete frames_;
    delete source_;
  }
  void SetUp() override { ASSERT_EQ(status_, 0) << output_; }

  // The first frame that is not the flash or before it.
  static std::vector<RgbImage>::const_iterator Globe() {
    const auto flash = std::find_if(frames_->cbegin(), frames_->cend(), [](const RgbImage& image) {
      return Uniform(image) && image.rgb[0] == 255 && image.rgb[1] == 255;
    });
    return std::find_if(flash, frames_->cend(), [](const RgbImage& i) { return !Uniform(i); });
  }

  static inline int status_ = 0;
  static inline std::string output_;
  static inline std::vector<RgbImage>* frames_ = nullptr;
  static inline std::vector<uint8_t>* source_ = nullptr;
};

TEST_F(GlobeRotationCaptureTest, FlashThenGlobeThenTurnsAboutTheCentre) {
  const std::vector<RgbImage>& frames = *frames_;
  const auto globe = Globe();
  ASSERT_NE(globe, frames.cend());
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

// Each frame of the globe is one of its draws, whole, in the order drawn,
// and so is each frame of the rotation after it: all 96 of its pictures
// reach the screen. A frame that showed part of a later draw, or a draw
// that never showed, would break the chain.
TEST_F(GlobeRotationCaptureTest, EveryDrawReachesTheScreenWholeAndInOrder) {
  const std::vector<uint8_t> palette = globe_data::Palette();
  std::vector<std::string> draws;
  draw_chain::GlobeModel globe(globe_data::Sphere(), globe_data::Texture(),
                               globe_data::Background());
  for (const draw_chain::Indexed& view : globe.Run()) draws.push_back(Rgb(view, palette));
  const size_t globe_draws = draws.size();
  // The set-up, then 400 draws falling and 31 rising, each seen through
  // the old start offset and the new one.
  ASSERT_EQ(globe_draws, 1u + 2 * 431);
  ASSERT_EQ(*source_, globe.Copy1());  // what the rotation turns
  pc::Machine machine;                 // the rotation's tables take its time
  for (const draw_chain::Indexed& picture : draw_chain::RotationPictures(*source_)) {
    draws.push_back(Rgb(picture, palette));
  }
  std::vector<std::string> frames;
  for (auto f = Globe(); f != frames_->end(); ++f)
    frames.emplace_back(f->rgb.begin(), f->rgb.end());
  const draw_chain::Walk walk = draw_chain::Follow(frames, draws, globe_draws, 3 * 320);
  ASSERT_EQ(walk.failure, "");
  // The sync timer ticks 1.2 % faster than the display: in the 99 ticks of
  // the rotation (three of them waits between the turns) the phase comes
  // round once, and a start offset written just after one retrace is
  // replaced before the next: that picture is never latched, on the real
  // adapter as here. Every other reaches the screen, the last one too.
  EXPECT_LE(walk.missing.size(), 1u) << "first missing: " << walk.missing.front();
  EXPECT_EQ(walk.last, draws.size() - 1);
  // The draws that take the beam over (a page drawn while still shown)
  // are a part of the turn, not all of it.
  EXPECT_LT(walk.torn, 60);
}

}  // namespace
