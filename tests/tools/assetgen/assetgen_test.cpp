// The data set as the build writes it: the same bytes on every run, every
// picture decoded alike by our loader and by two other programs, and
// scroller layers the scroller composes well inside a frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "display/pcx_load.h"
#include "display/pscrollw.h"
#include "effects/scroll.h"
#include "host/scratch.h"
#include "pc/machine.h"
#include "pcx_files.h"
#include "services/pc_services.h"

namespace {

using pcx_test::Bytes;

struct Freer {
  void operator()(uint8_t* block) const { std::free(block); }
};
using Block = std::unique_ptr<uint8_t, Freer>;

// Runs the generator into a fresh directory; a run of ten seconds or more
// counts as a failure.
class Generated {
 public:
  Generated() {
    ok_ = run_shell(std::string("timeout 10 ") + ASSETGEN_PROGRAM + " '" + dir_.path().string() +
                    "'") == 0;
  }
  bool ok() const { return ok_; }
  std::string file(const std::string& name) const { return (dir_ / name); }
  std::set<std::string> names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path().string())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  ScratchDir dir_;
  bool ok_ = false;
};

const std::set<std::string> kPictureMakersFiles = {"disk.pcx",    "e.pcx",       "l.pcx",
                                                   "m.pcx",       "i.pcx",       "believe.pcx",
                                                   "scroll1.pcx", "scroll2.pcx", "scroll3.pcx"};

TEST(AssetgenTest, WritesTheSameBytesOnEveryRun) {
  const Generated first, second;
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  const std::set<std::string> names = first.names();
  EXPECT_EQ(names, second.names());
  for (const std::string& name : kPictureMakersFiles) EXPECT_EQ(names.count(name), 1u) << name;
  for (const std::string& name : names) {
    EXPECT_FALSE(name.ends_with(".part")) << name;
    EXPECT_TRUE(pcx_test::Read_File(first.file(name)) == pcx_test::Read_File(second.file(name)))
        << name;
  }
}

struct PictureCase {
  const char* name;
  int32_t height;
  bool ours;  // written by the picture maker; the others may be missing
  friend void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }
};

class AssetgenPictureTest : public ::testing::TestWithParam<PictureCase> {
 protected:
  pc::Machine machine;
};

// Our loader, pcxtoppm and ImageMagick must see the same colours at every
// pixel; the header is what the program's callers assume.
TEST_P(AssetgenPictureTest, DecodesAlikeInThreeReaders) {
  const PictureCase& c = GetParam();
  const Generated data;
  ASSERT_TRUE(data.ok());
  const std::string path = data.file(c.name);
  if (!std::filesystem::exists(path)) {
    if (c.ours) FAIL() << c.name << " is missing";
    GTEST_SKIP() << c.name << " is not written yet";
  }
  const Bytes file = pcx_test::Read_File(path);
  PCXHeader header;
  ASSERT_GE(file.size(), sizeof header);
  std::memcpy(&header, file.data(), sizeof header);
  EXPECT_EQ(header.Version, 5);
  EXPECT_EQ(header.Encoding, 1);
  EXPECT_EQ(header.XMin, 0);
  EXPECT_EQ(header.YMin, 0);
  EXPECT_EQ(header.BytesPerLine, 320);

  int32_t width = 0, height = 0;
  Block picture(Load_PCX(path.c_str(), &width, &height));
  Block palette(Load_PCX_Palette(path.c_str()));
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(palette, nullptr);
  ASSERT_EQ(width, 320);
  ASSERT_EQ(height, c.height);
  Bytes ours;
  for (int32_t i = 0; i < width * height; ++i) {
    const uint8_t* colour = palette.get() + 3 * picture.get()[i];
    ours.insert(ours.end(), colour, colour + 3);
  }

  for (const std::string& command : {"pcxtoppm '" + path + "' > '" + path + ".ppm'",
                                     "convert '" + path + "' -depth 8 ppm:'" + path + ".ppm'"}) {
    ASSERT_EQ(run_shell(command), 0) << command;
    const pcx_test::Ppm peer = pcx_test::Read_Ppm(path + ".ppm");
    ASSERT_EQ(peer.Width, width) << command;
    ASSERT_EQ(peer.Height, height) << command;
    const auto difference = std::mismatch(ours.begin(), ours.end(), peer.Rgb.begin()).first;
    EXPECT_TRUE(difference == ours.end())
        << command << ": first different pixel " << (difference - ours.begin()) / 3;
  }
  EXPECT_EQ(machine.console().transcript(), "");
}

INSTANTIATE_TEST_SUITE_P(
    DataSet, AssetgenPictureTest,
    ::testing::Values(PictureCase{"disk.pcx", 200, true}, PictureCase{"e.pcx", 200, true},
                      PictureCase{"l.pcx", 200, true}, PictureCase{"m.pcx", 200, true},
                      PictureCase{"i.pcx", 200, true}, PictureCase{"believe.pcx", 200, true},
                      PictureCase{"scroll1.pcx", 400, true}, PictureCase{"scroll2.pcx", 200, true},
                      PictureCase{"scroll3.pcx", 200, true},
                      PictureCase{"mc_spin1.pcx", 400, false},
                      PictureCase{"elm_red2.pcx", 200, false}),
    [](const auto& info) {
      std::string name = info.param.name;
      return name.substr(0, name.find('.'));
    });

// The letters are shown through the grey ramp and through the water's
// rainbow; only its stretch from blue through magenta, yellow and white to
// cyan grows brighter with the index as the grey ramp does, so anti-aliased
// edges must stay in it or they fringe in red and green.
TEST(AssetgenTest, LettersStayInTheWatersBrighteningStretch) {
  const pc::Machine machine;
  const Generated data;
  ASSERT_TRUE(data.ok());
  for (const char* name : {"e.pcx", "l.pcx", "m.pcx", "i.pcx"}) {
    int32_t width = 0, height = 0;
    Block picture(Load_PCX(data.file(name).c_str(), &width, &height));
    ASSERT_NE(picture, nullptr) << name;
    const auto [low, high] = std::minmax_element(picture.get(), picture.get() + width * height);
    EXPECT_GE(*low, 100) << name;   // past cyan (93), into blue
    EXPECT_LE(*high, 247) << name;  // short of the rainbow's second cyan
    EXPECT_GE(*high, 217) << name << " has no white";
  }
}

class AssetgenScrollerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data.ok());
    int32_t width = 0, height = 0;
    for (int n = 0; n < 3; ++n) {
      const std::string path = data.file("scroll" + std::to_string(n + 1) + ".pcx");
      layers[n].reset(Load_Scroll_PCX(path.c_str(), &width, &height));
      ASSERT_NE(layers[n], nullptr) << path;
    }
  }
  bool opaque(int layer, int32_t pixel) const { return layers[layer].get()[pixel] != 0; }

  pc::Machine machine;
  Generated data;
  Block layers[3];
};

// Every pixel of the composed rows and of the fixed strip comes from some
// layer at every sideways position of the back layer, whatever the front
// shows: nothing is left over from two frames before.
TEST_F(AssetgenScrollerTest, EveryPixelOfThePageIsDrawn) {
  for (int32_t shift = 0; shift < 80; ++shift) {
    for (int32_t pixel = 0; pixel < 320 * 154; ++pixel) {
      const int32_t behind = pixel + 4 * shift;  // past the buffer: the spare offsets, clear
      if (opaque(1, pixel) || (behind < 320 * 154 && opaque(2, behind))) continue;
      FAIL() << "row " << pixel / 320 << " column " << pixel % 320 << " at shift " << shift;
    }
  }
  for (int32_t pixel = 320 * 154; pixel < 320 * 200; ++pixel) ASSERT_TRUE(opaque(1, pixel));
}

// The scroller's frame on the emulated PC, as its loop runs it, for the
// 240 frames after which the front layer and the back layer (80 frames)
// are both back where they started. Only port accesses take virtual time,
// and with these layers almost none are map-mask changes.
TEST_F(AssetgenScrollerTest, ComposesAPageInASmallPartOfAFrame) {
  constexpr pc::Time kBudget = 1 * pc::kMillisecond;  // of the 14.27 ms frame
  uint8_t* pic1 = layers[0].get();
  uint8_t* pic2 = layers[1].get();
  uint8_t* pic3 = layers[2].get();
  Setup_Screen_ModeX();
  Write_Screen(154, pic1, 28320);
  Write_Screen(154, pic2, 40640);
  Write_Screen(154, pic3, 52960);
  std::vector<uint8_t> layer1_mask(pic1 + 128000, pic1 + 144000);
  std::vector<uint8_t> screen_mask(16000);
  int32_t y = 0, direction = 0;
  uint32_t shift = 0, page = 16000;
  pc::Time longest = 0, total = 0;
  for (int frame = 0; frame < 240; ++frame) {
    const pc::Time start = machine.now();
    if (direction == 0) {
      Scroll_Layer_Up(&y, pic1, pic1 + 128000, 28320, layer1_mask.data());
      if (y >= 120) direction = -1;
    } else {
      Scroll_Layer_Down(&y, pic1, pic1 + 128000, 28320, layer1_mask.data());
      if (y <= 0) direction = 0;
    }
    MoveTopLayer(layer1_mask.data(), screen_mask.data(), y, page, 28320);
    MoveOneLayer(pic2 + 64000, screen_mask.data(), page, 40640);
    MoveOneLayer(pic3 + 64000 + shift, screen_mask.data(), page, 52960 + shift);
    Set_Start_Offset(static_cast<uint16_t>(page));
    shift = (shift + 1) % 80;
    page ^= 0x30E0;
    const pc::Time spent = machine.now() - start;
    longest = std::max(longest, spent);
    total += spent;
  }
  EXPECT_EQ(y, 0);
  RecordProperty("longest_page_us", std::to_string(longest / pc::kMicrosecond));
  RecordProperty("mean_page_us", std::to_string(total / 240 / pc::kMicrosecond));
  EXPECT_LT(longest, kBudget) << longest / pc::kMicrosecond << " us";
}

}  // namespace
