#include "host/png_file.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include "host/file.h"
#include "host/frame_colors.h"

namespace host {

namespace {

// What one PNG holds: rows of bytes, RGB or indexed with a palette.
struct PngImage {
  int width = 0;
  int height = 0;
  const uint8_t* rows = nullptr;
  const png_color* palette = nullptr;  // null: RGB
};

// A frame holds at most 256 colours: as an indexed picture it is a third of
// the RGB bytes. Unfiltered rows, deflated at the fastest level with matches
// only within runs, keep capturing every frame well ahead of real time:
// filter choice and the search for longer matches cost the most and buy
// little on such pictures. The bytes depend on the picture alone: no time
// stamp or other chunk that would differ between runs.
//
// libpng reports errors by longjmp: nothing with a destructor may live in
// this frame.
bool encode(std::FILE* file, const PngImage& image) {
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
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_compression_strategy(png, Z_RLE);
  const bool indexed = image.palette != nullptr;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) png_set_PLTE(png, info, image.palette, 256);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(image.width) * (indexed ? 1 : 3);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, image.rows + static_cast<size_t>(y) * stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(std::FILE* file, const RgbPicture& picture) {
  return encode(file, {picture.width, picture.height, picture.rgb.data(), nullptr}) &&
         std::fflush(file) == 0;
}

bool write_png(std::FILE* file, const pc::Frame& frame) {
  const std::array<uint32_t, 256> colours = frame_palette(frame);
  std::array<png_color, 256> palette{};
  for (size_t i = 0; i < colours.size(); ++i) {
    palette[i] = {static_cast<png_byte>(colours[i] >> 16), static_cast<png_byte>(colours[i] >> 8),
                  static_cast<png_byte>(colours[i])};
  }
  return encode(file, {pc::kFrameWidth, pc::kFrameHeight, frame.pixels.data(), palette.data()}) &&
         std::fflush(file) == 0;
}

bool write_png(const std::string& path, const pc::Frame& frame) {
  // Written beside its name and renamed once whole: a write that fails
  // leaves no cut-short picture.
  const std::string partial = path + ".part";
  File file = open_for_writing(partial);
  if (!file) return false;
  const bool encoded = write_png(file.get(), frame);
  const bool written = std::fclose(file.release()) == 0 && encoded &&
                       std::rename(partial.c_str(), path.c_str()) == 0;
  if (!written) std::remove(partial.c_str());
  return written;
}

}  // namespace host
