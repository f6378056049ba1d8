#include "host/png_file.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <cstdint>

#include "host/file.h"
#include "host/frame_colors.h"

namespace host {

namespace {

// A frame holds at most 256 colours: as an indexed picture it is a third of
// the RGB bytes. Unfiltered rows, deflated at the fastest level with matches
// only within runs, keep capturing every frame well ahead of real time:
// filter choice and the search for longer matches cost the most and buy
// little on such pictures.
//
// libpng reports errors by longjmp: nothing with a destructor may live in
// this frame.
bool encode(std::FILE* file, const pc::Frame& frame, const png_color* palette) {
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
  png_set_IHDR(png, info, pc::kFrameWidth, pc::kFrameHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  for (int y = 0; y < pc::kFrameHeight; ++y) {
    png_write_row(png, &frame.pixels[static_cast<size_t>(y) * pc::kFrameWidth]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(const std::string& path, const pc::Frame& frame) {
  const std::array<uint32_t, 256> colours = frame_palette(frame);
  std::array<png_color, 256> palette{};
  for (size_t i = 0; i < colours.size(); ++i) {
    palette[i] = {static_cast<png_byte>(colours[i] >> 16), static_cast<png_byte>(colours[i] >> 8),
                  static_cast<png_byte>(colours[i])};
  }
  File file = open_for_writing(path);
  if (!file) return false;
  const bool encoded = encode(file.get(), frame, palette.data());
  return std::fclose(file.release()) == 0 && encoded;
}

}  // namespace host
