#pragma once

// Three small layers for the scroller's tests, benchmark and capture. Every
// colour tells where it came from: the front layer marks each row with its
// own number (group 40), the back layer each group with its index, so a
// composed page shows the scroll positions it was drawn with.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/scroll.h"

namespace scroll_layers {

inline constexpr uint32_t kWidth = 320;
inline constexpr uint8_t kPageFill = 255;  // no layer uses it
inline constexpr uint32_t kMarkerGroup = 40;
inline constexpr uint32_t kBackProbeGroup = 44;  // front and middle are clear there in rows 0..9

// Front, 320x400. Runs of 16 groups share their opaque planes, and every row
// begins with the planes it ended with, so a band that starts at a row starts
// with unflagged, partly transparent groups. Every ninth row is clear but
// for its marker.
inline std::vector<uint8_t> Front() {
  constexpr uint8_t kRunPlanes[5] = {3, 15, 0, 12, 3};
  std::vector<uint8_t> pic(kWidth * 400);
  for (uint32_t r = 0; r < 400; ++r) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t g = x / 4;
      uint8_t colour = 0;
      if (g == kMarkerGroup) {
        colour = static_cast<uint8_t>(1 + r % 250);
      } else if (r % 9 != 4 && (kRunPlanes[g / 16] >> (x % 4) & 1)) {
        colour = static_cast<uint8_t>(1 + (x / 8 + 2 * r) % 63);
      }
      pic[kWidth * r + x] = colour;
    }
  }
  return pic;
}

// Middle, 320x200: broad diagonal stripes whose edges cut groups of four in
// every way.
inline std::vector<uint8_t> Middle() {
  std::vector<uint8_t> pic(kWidth * 200);
  for (uint32_t r = 0; r < 200; ++r) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t g = x / 4;
      const bool probe = r < 10 && g > kMarkerGroup && g < 48;
      const bool opaque = (x + 2 * r) / 64 % 3 == 0 && !probe;
      pic[kWidth * r + x] = opaque ? static_cast<uint8_t>(64 + (g + r) % 64) : 0;
    }
  }
  return pic;
}

// Back, 320x200: colour 128 + group index in the top rows; lower down holes
// of whole groups, and a band of single-pixel holes.
inline std::vector<uint8_t> Back() {
  std::vector<uint8_t> pic(kWidth * 200);
  for (uint32_t r = 0; r < 200; ++r) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const uint32_t g = x / 4;
      const bool hole = r >= 20 && ((g + r) % 11 == 0 || (r >= 100 && r < 110 && (x + r) % 7 == 0));
      pic[kWidth * r + x] = hole ? 0 : static_cast<uint8_t>(128 + (r < 20 ? g : (g + r / 4) % 80));
    }
  }
  return pic;
}

// The masked picture, in a heap block as the loader would return it.
inline uint8_t* Masked(const std::vector<uint8_t>& pic) {
  auto* block = static_cast<uint8_t*>(std::malloc(pic.size()));
  std::memcpy(block, pic.data(), pic.size());
  return Generate_Mask(block, kWidth, static_cast<int32_t>(pic.size() / kWidth));
}

// The three layers and their masked pictures, as main hands them to the
// section; the pictures are released with the set.
struct Set {
  Set() = default;
  ~Set() {
    std::free(pic1);
    std::free(pic2);
    std::free(pic3);
  }
  Set(const Set&) = delete;
  Set& operator=(const Set&) = delete;

  const std::vector<uint8_t> front = Front();
  const std::vector<uint8_t> middle = Middle();
  const std::vector<uint8_t> back = Back();
  uint8_t* const pic1 = Masked(front);
  uint8_t* const pic2 = Masked(middle);
  uint8_t* const pic3 = Masked(back);
};

// Black for 0, then red, green and blue ramps for the three layers, each
// with a touch of another component so that no two of 0..191 look alike.
inline std::vector<uint8_t> Palette() {
  std::vector<uint8_t> pal(768);
  for (uint32_t i = 1; i < 256; ++i) {
    const uint32_t ramp = i / 64 % 3;
    pal[3 * i + ramp] = static_cast<uint8_t>(4 * (i % 64));
    pal[3 * i + (ramp + 2) % 3] = 40;
  }
  return pal;
}

}  // namespace scroll_layers
