#pragma once

// Test data for the globe and the rotation: a palette of eight colour
// ramps, a texture in the ramps' bright ends, a striped 320x400 background
// in the blue ramp, and a column table of a lit ball 101 pixels wide whose
// margins cover its motion at one frame tick per wait.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace globe_data {

inline constexpr int kColumns = 105;
inline constexpr int kCentreColumn = 52;
inline constexpr double kRadiusX = 50.5;
inline constexpr double kRadiusY = 42.5;
inline constexpr int kMinMargin = 4;

// Ramp r (0 grey, 1 red, 2 orange, 3 yellow, 4 green, 5 cyan, 6 blue,
// 7 magenta) at entries 32r..32r+31, dark to bright.
inline std::vector<uint8_t> Palette() {
  static constexpr uint8_t kHue[8][3] = {{255, 255, 255}, {255, 40, 40}, {255, 150, 30},
                                         {250, 240, 60},  {60, 220, 70}, {60, 230, 230},
                                         {70, 110, 255},  {230, 70, 230}};
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c)
      palette[3 * i + c] = static_cast<uint8_t>(kHue[i / 32][c] * (i % 32) / 31);
  }
  return palette;
}

// Bright ramp ends in a grid of 20x25 cells, a white equator.
inline std::vector<uint8_t> Texture() {
  std::vector<uint8_t> texture(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int ramp = y / 4 == 24 ? 0 : 1 + (x / 20 + y / 25) % 5;
      texture[320 * y + x] = static_cast<uint8_t>(32 * ramp + 31);
    }
  }
  return texture;
}

// Diagonal stripes of the blue ramp, a little brighter every 40 rows, so
// that its scrolling shows.
inline std::vector<uint8_t> Background() {
  std::vector<uint8_t> background(320 * 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int level = 4 + (y / 40) % 5 + ((x + 2 * y) / 12 % 2) * 6;
      background[320 * y + x] = static_cast<uint8_t>(6 * 32 + level);
    }
  }
  return background;
}

// Half the height of column c's globe pixels, -1 where it has none.
inline int Half_Height(int c) {
  const double nx = (c - kCentreColumn) / kRadiusX;
  if (std::abs(c - kCentreColumn) > 50) return -1;
  return static_cast<int>(kRadiusY * std::sqrt(1 - nx * nx));
}

inline void Put_Word(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// The column records of "globedat.dat". Each margin covers what the
// neighbouring columns, one pixel and three rows away in the previous draw
// into the same copy, left outside this column's pixels.
inline std::vector<uint8_t> Sphere() {
  int margin[kColumns];
  int centre = 0;
  for (int c = 0; c < kColumns; ++c) {
    const int half = Half_Height(c);
    int m = kMinMargin;
    for (int n = std::max(0, c - 1); n <= std::min(kColumns - 1, c + 1); ++n) {
      m = std::max(m, Half_Height(n) - half + kMinMargin);
    }
    margin[c] = m;
    centre = std::max(centre, std::max(half, 0) + m);
  }
  const double light[3] = {-0.45, -0.55, 0.70};
  std::vector<uint8_t> out;
  for (int c = 0; c < kColumns; ++c) {
    const int half = Half_Height(c);
    Put_Word(out, half < 0 ? centre - margin[c] : centre - half - margin[c]);
    Put_Word(out, margin[c]);
    Put_Word(out, half < 0 ? 0 : 2 * half + 1);
    for (int dy = -half; dy <= half; ++dy) {
      const double nx = (c - kCentreColumn) / kRadiusX;
      const double ny = dy / kRadiusY;
      const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
      const double longitude = std::atan2(nx, nz);
      const double latitude = std::asin(std::clamp(ny, -1.0, 1.0));
      const int u = static_cast<int>((longitude / M_PI + 0.5) * 99);
      const int v = static_cast<int>((latitude / M_PI + 0.5) * 195);
      const double lambert = std::max(0.0, nx * light[0] + ny * light[1] + nz * light[2]);
      Put_Word(out, 320 * v + u);
      out.push_back(static_cast<uint8_t>(std::lround((1 - lambert) * 26)));
    }
  }
  return out;
}

}  // namespace globe_data
