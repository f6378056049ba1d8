#include "host/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/file.h"
#include "host/frame_colors.h"

namespace host {

namespace {

constexpr int kRowBytes = 3 * pc::kFrameWidth;

// libpng reports errors by longjmp: nothing with a destructor may live in
// this frame.
bool encode(std::FILE* file, const uint8_t* rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, pc::kFrameWidth, pc::kFrameHeight, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < pc::kFrameHeight; ++y) png_write_row(png, rgb + y * kRowBytes);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const pc::Frame& frame) {
  const std::array<uint32_t, 256> palette = frame_palette(frame);
  std::vector<uint8_t> rgb(static_cast<size_t>(kRowBytes) * pc::kFrameHeight);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    const uint32_t colour = palette[frame.pixels[i]];
    rgb[3 * i] = static_cast<uint8_t>(colour >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(colour >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(colour);
  }
  // Written beside its name and renamed once whole: a write that fails
  // leaves no cut-short picture.
  const std::string partial = path + ".part";
  File file = open_for_writing(partial);
  if (!file) return false;
  const bool encoded = encode(file.get(), rgb.data());
  const bool written = std::fclose(file.release()) == 0 && encoded &&
                       std::rename(partial.c_str(), path.c_str()) == 0;
  if (!written) std::remove(partial.c_str());
  return written;
}

}  // namespace host
