// Writes the application's icons, made from the title picture, into the
// directory given as the only argument, as a hicolor icon theme lays them
// out: SIZExSIZE/apps/tavimor.png.

#include <png.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "icon.h"
#include "pictures.h"

namespace {

// All are multiples of 4, so the 3:4 height is whole and both bars are equal: 48 gives 36 rows
// between bars of 6.
constexpr int kSizes[] = {48, 128, 256};

// Streams the rows through libpng straight into the final path, so a failure part way can leave an
// incomplete file there.
void write_png(const std::filesystem::path& path, int size, const std::vector<uint8_t>& rgba) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // With no error handlers given, libpng reports a failure by jumping back to this setjmp, so
  // every later png call shares this one cleanup. It must come before those calls, and a failed
  // allocation takes the same branch without reaching setjmp.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw std::runtime_error("cannot write " + path.string());
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) {
    png_write_row(png, &rgba[static_cast<size_t>(y) * size * 4]);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what stdio still buffers, so a full disk may show up only here.
  if (std::fclose(file) != 0) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: assetgen_icon OUTPUT_DIRECTORY\n");
    return 2;
  }
  try {
    const std::vector<uint8_t> title = assetgen::make_title().bytes;
    // Every size is averaged from the full title picture, not from a larger icon.
    for (const int size : kSizes) {
      const std::string name = std::to_string(size) + "x" + std::to_string(size);
      const std::filesystem::path dir = std::filesystem::path(argv[1]) / name / "apps";
      std::filesystem::create_directories(dir);
      write_png(dir / "tavimor.png", size, assetgen::make_icon(title, size));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "assetgen_icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
