/*
 * Decodes a run-length PCX into palette indexes, then area-averages them into the middle rows of a
 * square RGBA buffer. make_icon has decode_pcx expand the whole file into a Picture first, and
 * looks the indexes up in its palette only while averaging, because a mean of indexes would name
 * an unrelated colour. The weights are the product of one overlap per axis.
 */
#include "icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace assetgen {

namespace {

constexpr size_t kHeaderBytes = 128;
constexpr size_t kPaletteBytes = 769;  // a marker byte, then 256 colours
constexpr uint8_t kRunMark = 0xC0;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::array<uint8_t, 768> palette{};
};

int word(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8;
}

Picture decode_pcx(const std::vector<uint8_t>& pcx) {
  if (pcx.size() < kHeaderBytes + kPaletteBytes) throw std::runtime_error("icon: no picture");
  Picture picture;
  picture.width = word(pcx, 8) - word(pcx, 4) + 1;
  picture.height = word(pcx, 10) - word(pcx, 6) + 1;
  // Stored bytes per line, which can exceed the width: the loop below decodes the padding too, but
  // keeps only columns inside the picture.
  const int line = word(pcx, 66);
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  size_t at = kHeaderBytes;
  const size_t end = pcx.size() - kPaletteBytes;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < line;) {
      if (at >= end) throw std::runtime_error("icon: the picture is cut short");
      int count = 1;
      uint8_t value = pcx[at++];
      if ((value & kRunMark) == kRunMark) {
        // The low six bits are the run length, so C5 10 means five pixels of 10. A literal value
        // of C0 or more must therefore be stored as a run of one.
        count = value & ~kRunMark;
        if (at >= end) throw std::runtime_error("icon: the picture is cut short");
        value = pcx[at++];
      }
      // A run stops at the end of its line; any count left over is dropped, not carried into the
      // next.
      for (; count > 0 && x < line; --count, ++x) {
        if (x < picture.width) picture.pixels[static_cast<size_t>(y) * picture.width + x] = value;
      }
    }
  }
  std::copy_n(pcx.end() - 768, 768, picture.palette.begin());
  return picture;
}

// How much of source cell k (of `from` cells) falls in target cell i (of
// `to` cells) spanning the same length.
double overlap(int i, int to, int k, int from) {
  const double lo = std::max(static_cast<double>(i) / to, static_cast<double>(k) / from);
  const double hi = std::min(static_cast<double>(i + 1) / to, static_cast<double>(k + 1) / from);
  return std::max(0.0, hi - lo);
}

}  // namespace

std::vector<uint8_t> make_icon(const std::vector<uint8_t>& pcx, int size) {
  const Picture picture = decode_pcx(pcx);
  const int height = size * 3 / 4;
  const int top = (size - height) / 2;
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
  for (int j = 0; j < height; ++j) {
    // First and last source rows touching target row j. At size 48 the height is 36, so with 200
    // source rows j = 1 spans 5.56 to 11.11 and takes rows 5 to 11, the outer two only by their
    // covered fraction.
    const int k0 = j * picture.height / height;
    const int k1 = std::min(picture.height - 1, ((j + 1) * picture.height - 1) / height);
    for (int i = 0; i < size; ++i) {
      const int m0 = i * picture.width / size;
      const int m1 = std::min(picture.width - 1, ((i + 1) * picture.width - 1) / size);
      double sum[3] = {}, weight = 0;
      for (int k = k0; k <= k1; ++k) {
        const double wy = overlap(j, height, k, picture.height);
        for (int m = m0; m <= m1; ++m) {
          const double w = wy * overlap(i, size, m, picture.width);
          const uint8_t* colour =
              &picture
                   .palette[size_t{3} * picture.pixels[static_cast<size_t>(k) * picture.width + m]];
          for (int c = 0; c < 3; ++c) sum[c] += w * colour[c];
          weight += w;
        }
      }
      uint8_t* out = &rgba[(static_cast<size_t>(top + j) * size + i) * 4];
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::lround(sum[c] / weight));
      out[3] = 255;
    }
  }
  return rgba;
}

}  // namespace assetgen
