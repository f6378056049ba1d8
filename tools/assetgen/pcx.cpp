#include "pcx.h"

#include <stdexcept>

namespace assetgen {

namespace {

void put16(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

std::vector<uint8_t> encode_pcx(int width, int height, const std::vector<uint8_t>& pixels,
                                const Palette& palette) {
  if (width <= 0 || height <= 0 || width % 2 != 0 ||
      pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    throw std::invalid_argument("encode_pcx: bad picture size");
  }
  std::vector<uint8_t> out;
  out.reserve(128 + pixels.size() + 769);
  out.push_back(0x0A);  // manufacturer
  out.push_back(5);     // version: 256-colour palette at the end
  out.push_back(1);     // run-length encoding
  out.push_back(8);     // bits per pixel
  put16(out, 0);
  put16(out, 0);
  put16(out, width - 1);
  put16(out, height - 1);
  put16(out, 72);
  put16(out, 72);
  out.insert(out.end(), 48, 0);  // the 16-colour map is unused at 8 bits
  out.push_back(0);              // reserved
  out.push_back(1);              // one plane
  put16(out, width);             // bytes per line
  put16(out, 1);                 // palette: colour
  out.insert(out.end(), 58, 0);

  // Runs never cross a row; a single byte below 0xC0 goes as itself.
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = &pixels[static_cast<size_t>(y) * width];
    for (int x = 0; x < width;) {
      const uint8_t value = row[x];
      int run = 1;
      while (x + run < width && run < 63 && row[x + run] == value) ++run;
      if (run > 1 || value >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(value);
      x += run;
    }
  }
  out.push_back(0x0C);
  out.insert(out.end(), palette.begin(), palette.end());
  return out;
}

}  // namespace assetgen
