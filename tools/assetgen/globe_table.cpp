// The column table of the globe: a lit sphere seen from the front, its axis
// tipped towards the viewer, with the texture wrapped round it as a band.

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "globe.h"
#include "trig.h"

namespace assetgen {

namespace {

// The display shows 320x200 at 4:3, so a pixel is 1.2 times as tall as it
// is wide: the sphere is an ellipse of rows in the table.
constexpr double kPixelAspect = 1.2;
constexpr int kBlankColumns = 2;
constexpr int kCentreColumn = kGlobeColumns / 2;
constexpr double kRadiusX = kCentreColumn - kBlankColumns + 0.5;
constexpr double kRadiusY = kRadiusX / kPixelAspect;
// Rows from the globe's top edge to the sphere's centre. The section ends
// with copy 1 at GlobeX 109, GlobeY 45 (every wait 1), so this puts the
// rotation's picture with the globe at the screen's centre row.
constexpr int kCentreRow = 55;

constexpr double kAxisTilt = 20.0 / 360.0;  // turns
// Texture rows of the equator and of a pole's distance from it.
constexpr double kEquatorRow = 100.0;
constexpr double kPoleRows = 88.0;

// How far the globe moves between two draws into the same copy when a wait
// takes up to 2 frames: the fall moves it down by two waits (4 rows); the
// rise moves it up 3 rows a frame (6), and the rise's first draw into
// copy 1 comes 7 rows above the fall's last (1 for the fall's last clamp,
// then 4 and 2); sideways it moves one wait's frames a pass (2 columns).
constexpr int kMaxFall = 4;
constexpr int kMaxRise = 7;
constexpr int kMaxSideways = 2;

struct Vec {
  double x, y, z;
};
double dot(const Vec& a, const Vec& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec normalised(const Vec& v) {
  const double n = std::sqrt(dot(v, v));
  return {v.x / n, v.y / n, v.z / n};
}

// Light from the upper left, in front; y grows downwards, z towards the
// viewer.
const Vec kLight = normalised({-0.6, -0.7, 0.8});

struct Texel {
  uint16_t offset;
  uint8_t shade;
};

struct Column {
  int top = 0;  // first globe row, from the globe's top edge
  std::vector<Texel> texels;
  int first_row = 0;
  int margin = 0;
};

// The texture is a helix: row r column c continues at row r + 1 column
// c - 320, one row lower over its width, so moving TextureBase past the
// end of a row carries on seamlessly. A point of the band at column x,
// row y is therefore the byte whose column is x and whose row, plus
// column / 320, comes nearest to y.
uint16_t texture_offset(double x, double y) {
  const long column = ((std::lround(x) % kTextureWidth) + kTextureWidth) % kTextureWidth;
  const long row = std::lround(y - static_cast<double>(column) / kTextureWidth);
  const long offset = row * kTextureWidth + column;
  if (offset < 0 || offset + kTextureTravel >= kTextureWidth * kTextureHeight) {
    throw std::logic_error("globe texel outside the texture");
  }
  return static_cast<uint16_t>(offset);
}

Texel texel_at(double nx, double ny) {
  const Vec n{nx, ny, std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny))};
  const Vec north{0.0, -cosine(kAxisTilt), sine(kAxisTilt)};
  const Vec front{0.0, sine(kAxisTilt), cosine(kAxisTilt)};
  // In turns: a quarter from the equator to a pole, a whole round the band.
  const double latitude = arc_sine(dot(n, north));
  const double longitude = arc_tangent(n.x, dot(n, front));
  const double x = kTextureWidth / 2.0 + longitude * kTextureWidth;
  const double y = kEquatorRow - latitude * 4 * kPoleRows;
  const double light = std::clamp(dot(n, kLight), 0.0, 1.0);
  const auto shade = static_cast<uint8_t>(std::lround(kMaxShade * (1.0 - light)));
  return {texture_offset(x, y), shade};
}

std::vector<Column> sphere_columns() {
  std::vector<Column> columns(kGlobeColumns);
  for (int c = kBlankColumns; c < kGlobeColumns - kBlankColumns; ++c) {
    const double nx = (c - kCentreColumn) / kRadiusX;
    const int half = static_cast<int>(std::floor(kRadiusY * std::sqrt(1.0 - nx * nx)));
    columns[c].top = kCentreRow - half;
    for (int r = -half; r <= half; ++r) columns[c].texels.push_back(texel_at(nx, r / kRadiusY));
  }
  return columns;
}

// Each column's margins reach over every globe pixel that the column itself
// or a neighbour within kMaxSideways drew at the previous position in the
// same copy, however far within the bounds the globe moved since.
void set_margins(std::vector<Column>& columns) {
  for (int c = 0; c < kGlobeColumns; ++c) {
    int low = INT_MAX, high = INT_MIN;
    for (int j = std::max(0, c - kMaxSideways); j <= std::min(kGlobeColumns - 1, c + kMaxSideways);
         ++j) {
      if (columns[j].texels.empty()) continue;
      low = std::min(low, columns[j].top - kMaxFall);
      high = std::max(high, columns[j].top + static_cast<int>(columns[j].texels.size()) + kMaxRise);
    }
    Column& col = columns[c];
    if (col.texels.empty()) {
      col.first_row = low;
      col.margin = (high - low + 1) / 2;
    } else {
      const int bottom = col.top + static_cast<int>(col.texels.size());
      col.margin = std::max(col.top - low, high - bottom);
      col.first_row = col.top - col.margin;
    }
    if (col.first_row < 0) throw std::logic_error("globe margin above the globe's top edge");
  }
}

void put16(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

std::vector<uint8_t> globe_table() {
  std::vector<Column> columns = sphere_columns();
  set_margins(columns);
  std::vector<uint8_t> out;
  for (const Column& col : columns) {
    put16(out, col.first_row);
    put16(out, col.margin);
    put16(out, static_cast<int>(col.texels.size()));
    for (const Texel& t : col.texels) {
      put16(out, t.offset);
      out.push_back(t.shade);
    }
  }
  return out;
}

}  // namespace assetgen
