#include "host/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>

#include "host/file.h"

namespace host {

namespace {

// libpng reports errors by longjmp: nothing with a destructor may live in
// this frame.
bool encode(std::FILE* file, const RgbPicture& picture) {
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
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    png_write_row(png, picture.rgb.data() + 3 * static_cast<size_t>(y) * picture.width);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool write_png(std::FILE* file, const RgbPicture& picture) {
  return encode(file, picture) && std::fflush(file) == 0;
}

bool write_png(const std::string& path, const pc::Frame& frame) {
  File file = open_for_writing(path);
  if (!file) return false;
  const bool encoded = encode(file.get(), rgb_picture(frame));
  return std::fclose(file.release()) == 0 && encoded;
}

}  // namespace host
