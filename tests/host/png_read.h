/*
 * Decodes a PNG file with libpng's simplified API into tightly packed RGB bytes, so that tests can
 * compare single pixels.
 */
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

// A PNG decoded to 8-bit RGB; empty when it cannot be read.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(int x, int y) const { return &rgb[3 * (static_cast<size_t>(y) * width + x)]; }
};

inline RgbImage read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  RgbImage out;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    out.rgb.clear();
    return out;
  }
  // The size is set only after the pixels are in, so a failed read leaves 0 by 0 and no bytes.
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  return out;
}
