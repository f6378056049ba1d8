#pragma once

// The scroller's page as a plain painter would draw it, pixel by pixel from
// the three pictures: front over middle over back, colour 0 transparent.

#include <cstdint>
#include <vector>

namespace scroll_reference {

inline constexpr uint32_t kRows = 154;
inline constexpr uint32_t kPageOffsets = 80 * kRows;

struct Page {
  std::vector<uint8_t> pixels;  // linear, 320 x 154
  // Pixels no layer covers that the front layer's copy still writes (with its
  // colour 0): see Early_Groups.
  uint32_t early_pixels = 0;
  uint32_t kept_pixels = 0;      // no layer covers them: the page keeps its old colour
  uint32_t past_end_pixels = 0;  // back layer read past its buffer: colour 0
};

// Groups the front layer's copy writes with all four planes although some
// are transparent: each of its two bands (page rows from picture row y on,
// then from picture row 154 on) begins with every plane enabled, and only
// the first group flagged in bit 7 sets the planes. Groups before it take
// their planes from earlier rows of the picture, which the band never saw.
inline std::vector<bool> Early_Groups(const uint8_t* front_mask, uint32_t y) {
  std::vector<bool> early(kPageOffsets, false);
  const auto band = [&](uint32_t mask_from, uint32_t page_from, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t m = front_mask[mask_from + k];
      if (m & 0x80) return;
      if (m != 0) early[page_from + k] = true;
    }
  };
  band(80 * y, 0, 80 * (kRows - y));
  band(kPageOffsets, 80 * (kRows - y), 80 * y);
  return early;
}

// front is 320x400 with its mask, middle and back 320x200; y is the front
// layer's position, shift the back layer's (in groups of four pixels).
// Page row r shows front row y + r and middle row r; page group k shows back
// group k + shift in linear order, so a row's right end comes from the next
// row, and for the last row from past the end of the 154 rows held in
// display memory, where the opacity still comes from the picture's mask but
// the colour is the 0 of the spare offsets.
inline Page Compose(const std::vector<uint8_t>& front, const uint8_t* front_mask,
                    const std::vector<uint8_t>& middle, const std::vector<uint8_t>& back,
                    uint32_t y, uint32_t shift, uint8_t old) {
  Page page;
  page.pixels.resize(320 * kRows);
  const std::vector<bool> early = Early_Groups(front_mask, y);
  for (uint32_t r = 0; r < kRows; ++r) {
    for (uint32_t x = 0; x < 320; ++x) {
      const uint32_t k = 80 * r + x / 4;
      const uint32_t s = k + shift;
      const uint8_t f = front[320 * (y + r) + x];
      const uint8_t m = middle[320 * r + x];
      const uint8_t b = back[4 * s + x % 4];
      uint8_t colour;
      if (f != 0) {
        colour = f;
      } else if (m != 0) {
        colour = m;
      } else if (b != 0) {
        colour = s < kPageOffsets ? b : 0;
        if (s >= kPageOffsets) ++page.past_end_pixels;
      } else if (early[k]) {
        colour = 0;
        ++page.early_pixels;
      } else {
        colour = old;
        ++page.kept_pixels;
      }
      page.pixels[320 * r + x] = colour;
    }
  }
  return page;
}

}  // namespace scroll_reference
