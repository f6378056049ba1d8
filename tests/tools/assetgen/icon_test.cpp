/*
 * Has ImageMagick scale the generated title and compares its pixels with those of the icon made
 * from the same bytes, at a small and a large size.
 */
#include "icon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "host/scratch.h"
#include "pictures.h"

namespace {

// The icon against ImageMagick's pixel-mixing scale of the same title:
// the picture fills a 4:3 band between two transparent bars.
TEST(IconTest, IsTheTitleAt43AsImageMagickScalesIt) {
  ScratchDir dir;
  const std::vector<uint8_t> title = assetgen::make_title().bytes;
  // The temporary stream closes at the end of this statement, so the file is complete before
  // convert reads it.
  std::ofstream(dir / "disk.pcx", std::ios::binary)
      .write(reinterpret_cast<const char*>(title.data()),
             static_cast<std::streamsize>(title.size()));
  for (const int size : {48, 256}) {
    SCOPED_TRACE(size);
    // Size 48 gives a band of 36 rows from row 6, size 256 one of 192 rows from row 32.
    const int height = size * 3 / 4, top = (size - height) / 2;
    // The "!" forces this exact size; without it convert would keep the picture's own proportions.
    const std::string geometry = std::to_string(size) + "x" + std::to_string(height) + "!";
    ASSERT_EQ(run_shell("convert " + (dir / "disk.pcx") + " -scale " + geometry +
                        " -depth 8 rgb:" + (dir / "peer.rgb")),
              0);
    const std::string peer = read_file(dir / "peer.rgb");
    ASSERT_EQ(peer.size(), static_cast<size_t>(size) * height * 3);
    const std::vector<uint8_t> icon = assetgen::make_icon(title, size);
    ASSERT_EQ(icon.size(), static_cast<size_t>(size) * size * 4);
    double difference = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const uint8_t* pixel = &icon[(static_cast<size_t>(y) * size + x) * 4];
        const bool band = y >= top && y < top + height;
        ASSERT_EQ(pixel[3], band ? 255 : 0) << x << "," << y;
        if (!band) continue;
        for (int c = 0; c < 3; ++c) {
          // The peer holds the band alone at three bytes a pixel, hence y - top. The cast keeps
          // bytes above 127 positive where char is signed.
          const auto theirs =
              static_cast<uint8_t>(peer[(static_cast<size_t>(y - top) * size + x) * 3 + c]);
          difference += std::abs(pixel[c] - theirs);
        }
      }
    }
    EXPECT_LT(difference / (size * height * 3), 2.0);
  }
}

}  // namespace
