#include "host/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Every size a window's picture may take, the odd ones included: each
// output pixel shows the source pixel under its centre (computed here in
// floating point, as a texture is sampled), and the row padding beyond
// the picture is left as it was.
TEST(PictureTest, ScaledPictureShowsThePixelUnderEachCentre) {
  std::vector<uint32_t> source(pc::kFrameWidth * pc::kFrameHeight);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint32_t>(i);
  constexpr uint32_t kUntouched = 0xDEADBEEF;
  for (const auto& [w, h] : {std::pair{320, 240},
                             {960, 720},
                             {1280, 960},
                             {100, 75},
                             {333, 250},
                             {1, 1},
                             {2880, 2160}}) {
    const size_t pitch = static_cast<size_t>(w) * 4 + 12;
    std::vector<uint32_t> out(pitch / 4 * static_cast<size_t>(h), kUntouched);
    host::scale_picture(source.data(), w, h, reinterpret_cast<uint8_t*>(out.data()), pitch);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      const auto sy = static_cast<uint32_t>(std::floor((y + 0.5) * pc::kFrameHeight / h));
      const uint32_t* row = &out[pitch / 4 * static_cast<size_t>(y)];
      for (int x = 0; x < w; ++x) {
        const auto sx = static_cast<uint32_t>(std::floor((x + 0.5) * pc::kFrameWidth / w));
        wrong += row[x] != sy * pc::kFrameWidth + sx;
      }
      for (int pad = w; pad < static_cast<int>(pitch / 4); ++pad) wrong += row[pad] != kUntouched;
    }
    EXPECT_EQ(wrong, 0) << w << "x" << h;
  }
}

}  // namespace
