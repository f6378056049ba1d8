/*
 * Turns a frame of palette indices into pixels for files, windows and video. The RGB pictures
 * start with argb_picture(), pass through scale_picture() when a scale is asked for, and end in
 * packed(). yuv420_doubled() takes a path of its own and converts the palette instead of the
 * pixels. Both paths get their colours from frame_palette(), so a text frame comes out black in
 * each form.
 */
#include "host/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "host/frame_colors.h"

namespace host {

namespace {

// Sized by argb alone, so the caller must pass exactly width times height pixels.
RgbPicture packed(const std::vector<uint32_t>& argb, int width, int height) {
  RgbPicture picture{width, height, std::vector<uint8_t>(3 * argb.size())};
  for (size_t i = 0; i < argb.size(); ++i) {
    picture.rgb[3 * i] = static_cast<uint8_t>(argb[i] >> 16);
    picture.rgb[3 * i + 1] = static_cast<uint8_t>(argb[i] >> 8);
    picture.rgb[3 * i + 2] = static_cast<uint8_t>(argb[i]);
  }
  return picture;
}

}  // namespace

RgbPicture rgb_picture(const pc::Frame& frame) {
  std::vector<uint32_t> argb(frame.pixels.size());
  argb_picture(frame, argb.data());
  return packed(argb, pc::kFrameWidth, pc::kFrameHeight);
}

RgbPicture rgb_picture(const pc::Frame& frame, int scale) {
  std::vector<uint32_t> native(frame.pixels.size());
  argb_picture(frame, native.data());
  const int width = pc::kFrameWidth * scale;
  const int height = kAspectHeight * scale;
  std::vector<uint32_t> scaled(static_cast<size_t>(width) * static_cast<size_t>(height));
  scale_picture(native.data(), width, height, reinterpret_cast<uint8_t*>(scaled.data()),
                static_cast<size_t>(width) * sizeof(uint32_t));
  return packed(scaled, width, height);
}

// The caller provides room for one value per pixel of the frame.
void argb_picture(const pc::Frame& frame, uint32_t* argb) {
  const std::array<uint32_t, 256> palette = frame_palette(frame);
  for (size_t i = 0; i < frame.pixels.size(); ++i) argb[i] = palette[frame.pixels[i]];
}

// Rows are written as 32-bit values, so `out` and `pitch` must keep them aligned, and `pitch` must
// be at least the row's bytes. Finished rows are also read back from `out` for copying.
void scale_picture(const uint32_t* argb, int width, int height, uint8_t* out, size_t pitch) {
  const size_t row_bytes = static_cast<size_t>(width) * sizeof(uint32_t);
  const uint8_t* widened = nullptr;
  int widened_from = -1;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = out + pitch * static_cast<size_t>(y);
    const int source = (2 * y + 1) * pc::kFrameHeight / (2 * height);
    // The lines that show one row copy the first that was widened.
    if (source == widened_from) {
      std::memcpy(row, widened, row_bytes);
      continue;
    }
    const uint32_t* from = argb + static_cast<size_t>(source) * pc::kFrameWidth;
    auto* to = reinterpret_cast<uint32_t*>(row);
    for (int x = 0; x < width; ++x) to[x] = from[(2 * x + 1) * pc::kFrameWidth / (2 * width)];
    widened = row;
    widened_from = source;
  }
}

std::vector<uint8_t> yuv420_doubled(const pc::Frame& frame) {
  // Each of the 256 colours converted once.
  constexpr double kRedWeight = 0.2126;
  constexpr double kBlueWeight = 0.0722;
  // Rounds before it clamps, so that a tiny error in the doubles cannot shift a level by one.
  const auto level = [](double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0l, 255l));
  };
  const std::array<uint32_t, 256> palette = frame_palette(frame);
  std::array<std::array<uint8_t, 3>, 256> ycbcr{};
  for (int i = 0; i < 256; ++i) {
    const double r = (palette[i] >> 16 & 0xFF) / 255.0;
    const double g = (palette[i] >> 8 & 0xFF) / 255.0;
    const double b = (palette[i] & 0xFF) / 255.0;
    // Green gets what the other two weights leave, so they sum to 1 and a grey has both chroma
    // samples at 128.
    const double y = kRedWeight * r + (1 - kRedWeight - kBlueWeight) * g + kBlueWeight * b;
    // The divisors bring each colour difference to the range -1/2 to 1/2. White gives 235, 128,
    // 128; pure red gives 63, 102, 240.
    ycbcr[i] = {level(16 + 219 * y), level(128 + 224 * (b - y) / (2 * (1 - kBlueWeight))),
                level(128 + 224 * (r - y) / (2 * (1 - kRedWeight)))};
  }
  constexpr size_t kWidth = 2 * pc::kFrameWidth;
  constexpr size_t kLuma = kWidth * 2 * pc::kFrameHeight;
  constexpr size_t kChroma = static_cast<size_t>(pc::kFrameWidth) * pc::kFrameHeight;
  // For 320x200 that is 256000 luma bytes and two chroma planes of 64000.
  std::vector<uint8_t> planes(kLuma + 2 * kChroma);
  for (size_t row = 0; row < pc::kFrameHeight; ++row) {
    uint8_t* luma = &planes[2 * row * kWidth];
    for (size_t x = 0; x < pc::kFrameWidth; ++x) {
      const size_t at = row * pc::kFrameWidth + x;
      const std::array<uint8_t, 3>& colour = ycbcr[frame.pixels[at]];
      luma[2 * x] = luma[2 * x + 1] = colour[0];
      // A chroma plane has the frame's own size, so the pixel's index serves unchanged.
      planes[kLuma + at] = colour[1];
      planes[kLuma + kChroma + at] = colour[2];
    }
    // The second luma line of the pair is copied once the first is complete.
    std::memcpy(luma + kWidth, luma, kWidth);
  }
  return planes;
}

}  // namespace host
