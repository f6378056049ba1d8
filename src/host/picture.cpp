#include "host/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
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

std::vector<uint8_t> yuv420_doubled(const pc::Frame& frame) {
  // Each of the 256 colours converted once.
  constexpr double kRedWeight = 0.2126;
  constexpr double kBlueWeight = 0.0722;
  const auto level = [](double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l));
  };
  const std::array<uint32_t, 256> palette = frame_palette(frame);
  std::array<std::array<uint8_t, 3>, 256> ycbcr{};
  for (int i = 0; i < 256; ++i) {
    const double r = (palette[i] >> 16 & 0xFF) / 255.0;
    const double g = (palette[i] >> 8 & 0xFF) / 255.0;
    const double b = (palette[i] & 0xFF) / 255.0;
    const double y = kRedWeight * r + (1 - kRedWeight - kBlueWeight) * g + kBlueWeight * b;
    ycbcr[i] = {level(16 + 219 * y), level(128 + 224 * (b - y) / (2 * (1 - kBlueWeight))),
                level(128 + 224 * (r - y) / (2 * (1 - kRedWeight)))};
  }
  constexpr size_t kWidth = 2 * pc::kFrameWidth;
  constexpr size_t kLuma = kWidth * 2 * pc::kFrameHeight;
  constexpr size_t kChroma = static_cast<size_t>(pc::kFrameWidth) * pc::kFrameHeight;
  std::vector<uint8_t> planes(kLuma + 2 * kChroma);
  for (size_t row = 0; row < pc::kFrameHeight; ++row) {
    uint8_t* luma = &planes[2 * row * kWidth];
    for (size_t x = 0; x < pc::kFrameWidth; ++x) {
      const size_t at = row * pc::kFrameWidth + x;
      const std::array<uint8_t, 3>& colour = ycbcr[frame.pixels[at]];
      luma[2 * x] = luma[2 * x + 1] = colour[0];
      planes[kLuma + at] = colour[1];
      planes[kLuma + kChroma + at] = colour[2];
    }
    std::memcpy(luma + kWidth, luma, kWidth);
  }
  return planes;
}

}  // namespace host
