#include "host/picture.h"

#include <array>
#include <cstring>

#include "host/frame_colors.h"

namespace host {

RgbPicture rgb_picture(const pc::Frame& frame) {
  const std::array<uint32_t, 256> palette = frame_palette(frame);
  RgbPicture picture{pc::kFrameWidth, pc::kFrameHeight,
                     std::vector<uint8_t>(3 * frame.pixels.size())};
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const uint32_t colour = palette[frame.pixels[i]];
    picture.rgb[3 * i] = static_cast<uint8_t>(colour >> 16);
    picture.rgb[3 * i + 1] = static_cast<uint8_t>(colour >> 8);
    picture.rgb[3 * i + 2] = static_cast<uint8_t>(colour);
  }
  return picture;
}

RgbPicture rgb_picture(const pc::Frame& frame, int scale) {
  const RgbPicture native = rgb_picture(frame);
  RgbPicture picture{pc::kFrameWidth * scale, kAspectHeight * scale, {}};
  const size_t row_bytes = 3 * static_cast<size_t>(picture.width);
  picture.rgb.resize(row_bytes * static_cast<size_t>(picture.height));
  // Each native row widened once; the output lines that show it copy it.
  std::vector<uint8_t> wide(row_bytes);
  int widened = -1;
  for (int y = 0; y < picture.height; ++y) {
    const int source = (2 * y + 1) * pc::kFrameHeight / (2 * picture.height);
    if (source != widened) {
      const uint8_t* from = &native.rgb[3 * static_cast<size_t>(source) * pc::kFrameWidth];
      for (int x = 0; x < picture.width; ++x) {
        std::memcpy(&wide[3 * static_cast<size_t>(x)], from + 3 * (x / scale), 3);
      }
      widened = source;
    }
    std::memcpy(&picture.rgb[row_bytes * static_cast<size_t>(y)], wide.data(), row_bytes);
  }
  return picture;
}

}  // namespace host
