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

using Indexed = std::vector<uint8_t>;  // 320x200 colour indices

// A picture as the capture writes it: the palette's 8-bit levels through
// the DAC's 6 bits and back.
std::string Rgb(const Indexed& picture, const std::vector<uint8_t>& palette) {
  std::string rgb(3 * picture.size(), '\0');
  for (size_t i = 0; i < picture.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      const int v = palette[3 * picture[i] + c] >> 2;
      rgb[3 * i + c] = static_cast<char>(v << 2 | v >> 4);
    }
  }
  return rgb;
}

std::string_view Row(const std::string& rgb, int y) {
  return std::string_view(rgb).substr(960 * static_cast<size_t>(y), 960);
}

// The globe section's draws with every wait one tick, on a model of the
// unchained screen: the picture each draw and start offset put up, the
// set-up's first.
class GlobeModel {
 public:
  GlobeModel()
      : table_(globe_data::Sphere()),
        texture_(globe_data::Texture()),
        background_(globe_data::Background()),
        planes_(4 * 65536) {
    for (uint32_t copy : {0u, 32000u}) {
      for (uint32_t o = 0; o < 32000; ++o) {
        for (uint32_t p = 0; p < 4; ++p) planes_[4 * (copy + o) + p] = background_[4 * o + p];
      }
    }
    Show(48000);
  }

  std::vector<Indexed> Run() {
    int x = 0, y = 60, max_y = 290;
    uint32_t texture = 0, start = 47920;
    for (int counter = 398; counter >= 0;) {
      Draw(0, x, y, texture);
      Show(start -= 32000);
      counter -= 1;
      y = std::min(y + 1, max_y);
      texture += 2;
      Draw(32000, x, y, texture);
      max_y -= 1;
      Show(start += 32000 - 80);
      if (++y > max_y) {
        y = max_y;
        ++x;
      }
      counter -= 1;
    }
    for (int counter = 31;;) {
      x -= 1;
      y -= 2;
      texture += 2;
      Draw(32000, x, y, texture);
      Show(32000);
      y -= 1;
      if (--counter <= 0) break;
      texture += 2;
      Draw(0, x, y, texture);
      Show(32000);
      if (--counter < 0) break;
    }
    return views_;
  }

 private:
  uint16_t Word(size_t at) const { return static_cast<uint16_t>(table_[at] | table_[at + 1] << 8); }

  void Draw(uint32_t area, int x, int y, uint32_t texture) {
    uint32_t plane = static_cast<uint32_t>(x) % 4;
    auto base = static_cast<uint16_t>(80 * y + x / 4);
    size_t at = 0;
    for (int column = 0; column < globe_data::kColumns; ++column) {
      const uint16_t first = Word(at), margin = Word(at + 2), count = Word(at + 4);
      at += 6;
      auto o = static_cast<uint16_t>(base + 80 * first);
      auto put = [&](uint8_t value) {
        planes_[4 * static_cast<uint16_t>(area + o) + plane] = value;
        o = static_cast<uint16_t>(o + 80);
      };
      auto repair = [&] {
        for (int m = 0; m < margin; ++m) put(background_[4 * o + plane]);
      };
      repair();
      for (int t = 0; t < count; ++t, at += 3) {
        const uint8_t b = texture_[texture + Word(at)], h = table_[at + 2];
        put(b >= h ? static_cast<uint8_t>(b - h) : 1);
      }
      repair();
      if (++plane == 4) {
        plane = 0;
        ++base;
      }
    }
    // Until the new start offset is latched the screen shows the copies
    // through the old one, which in the rise is the copy just drawn.
    Record();
  }

  void Show(uint32_t start) {
    start_ = start;
    Record();
  }
  void Record() {
    Indexed picture(64000);
    for (uint32_t i = 0; i < 64000; ++i) {
      picture[i] = planes_[4 * ((start_ + i / 320 * 80 + i % 320 / 4) & 0xFFFF) + i % 4];
    }
    views_.push_back(std::move(picture));
  }

  std::vector<uint8_t> table_, texture_, background_, planes_;
  uint32_t start_ = 0;
  std::vector<Indexed> views_;
};

// The rotation's 96 pictures: three turns of 32 angles (0, 32 .. 480, then
// -512 .. -32), plain, with the inner disc mirrored, and swirled outside.
std::vector<Indexed> RotationPictures(const std::vector<uint8_t>& source) {
  pc::Machine machine;  // the tables' building takes its time
  const int32_t* reference = Generate_Mapping_Table(320, 200);
  const int32_t* sincos = Generate_SinCos_Table();
  std::vector<int32_t> table(reference, reference + 128000);
  std::vector<Indexed> pictures;
  for (int turn = 0; turn < 3; ++turn) {
    for (int n = 0; n < 128000 && turn > 0; n += 2) {
      if (table[n + 1] <= 50) {
        if (turn == 1) table[n] = -table[n];
      } else if (turn == 2) {
        table[n + 1] = reference[n];
        table[n] = sincos[2 * (2 * reference[n + 1] + 1000)] >> 9;
      }
    }
    for (int step = 0; step < 32; ++step) {
      const int32_t angle = step < 16 ? 32 * step : -512 + 32 * (step - 16);
      Indexed picture(64000);
      for (uint32_t i = 0; i < 64000; ++i) {
        // Entry k of plane p's group is offset k of that plane: pixel 4k + p.
        const uint32_t entry = i % 4 * 16000 + i / 4;
        const int32_t e = (angle + table[2 * entry] + 1024) & 2047;
        const int32_t row = (sincos[2 * e] * table[2 * entry + 1]) >> 16;
        const int32_t column = (sincos[2 * e + 1] * table[2 * entry + 1]) >> 16;
        picture[i] = source[static_cast<uint16_t>(column + 320 * row + 32160)];
      }
      pictures.push_back(std::move(picture));
    }
  }
  std::free(const_cast<int32_t*>(reference));
  std::free(const_cast<int32_t*>(sincos));
  return pictures;
}

class GlobeRotationCaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ScratchDir dir;
    const std::string command = "cd " + dir.path().string() + " && " + kWithoutSettings +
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
  for (const Indexed& view : GlobeModel().Run()) draws.push_back(Rgb(view, palette));
  const size_t globe_draws = draws.size();
  // The set-up, then 400 draws falling and 31 rising, each seen through
  // the old start offset and the new one.
  ASSERT_EQ(globe_draws, 1u + 2 * 431);
  ASSERT_EQ(source_->size(), 65536u);
  for (const Indexed& picture : RotationPictures(*source_)) draws.push_back(Rgb(picture, palette));
  std::unordered_map<std::string_view, std::set<size_t>> draw_of;
  for (size_t d = 0; d < draws.size(); ++d) draw_of[draws[d]].insert(d);
  size_t shown = 0;
  int torn = 0;
  std::set<size_t> seen;
  for (auto f = Globe(); f != frames_->end(); ++f) {
    const std::string rgb(f->rgb.begin(), f->rgb.end());
    const auto draw = draw_of.find(rgb);
    if (draw == draw_of.end()) {
      // The rotation draws a page while the beam may still be showing it:
      // rows the beam reached first show the page's picture, later rows
      // may hold the next one's first planes. Its top rows name the frame.
      ASSERT_GE(shown + 1, globe_draws)
          << "globe frame " << f - Globe() << " after draw " << shown << " is no whole draw";
      size_t best = shown;
      int best_rows = 0;
      for (size_t d = std::max(shown, globe_draws); d < std::min(draws.size(), shown + 4); ++d) {
        int rows = 0;
        while (rows < 200 && Row(rgb, rows) == Row(draws[d], rows)) ++rows;
        if (rows > best_rows) {
          best = d;
          best_rows = rows;
        }
      }
      ASSERT_GT(best_rows, 0) << "rotation frame " << f - Globe() << " after picture "
                              << shown - globe_draws << " is none of the next three";
      ++torn;
      shown = best;
      seen.insert(shown);
      continue;
    }
    // A picture can repeat (the globe at one place twice, or a turn's
    // angle 0 again): the chain takes the first not before the last shown.
    const auto next = draw->second.lower_bound(shown);
    ASSERT_NE(next, draw->second.end()) << "frame " << f - Globe() << " goes back from draw "
                                        << shown << " to " << *draw->second.begin();
    shown = *next;
    seen.insert(shown);
  }
  // The sync timer ticks 1.2 % faster than the display: in the 99 ticks of
  // the rotation (three of them waits between the turns) the phase comes
  // round once, and a start offset written just after one retrace is
  // replaced before the next: that picture is never latched, on the real
  // adapter as here. Every other reaches the screen, the last one too.
  std::vector<size_t> missing;
  for (size_t d = globe_draws; d < draws.size(); ++d) {
    if (!seen.contains(d)) missing.push_back(d - globe_draws);
  }
  EXPECT_LE(missing.size(), 1u) << "first missing: " << missing.front();
  EXPECT_EQ(shown, draws.size() - 1);
  // The draws that take the beam over (a page drawn while still shown)
  // are a part of the turn, not all of it.
  EXPECT_LT(torn, 60);
}

}  // namespace
