#pragma once

#include <cstdint>

// What the draw program puts on the screen, shared with the tests that look
// at it. Every index appears, and every 6-bit level in each component.
namespace draw_pattern {

inline uint8_t pixel(int x, int y) {
  return static_cast<uint8_t>(x ^ (3 * y));
}
inline uint8_t red(int i) {
  return static_cast<uint8_t>(i % 64);
}
inline uint8_t green(int i) {
  return static_cast<uint8_t>((5 * i + 7) % 64);
}
inline uint8_t blue(int i) {
  return static_cast<uint8_t>(63 - i / 4);
}

}  // namespace draw_pattern
