// The globe's pictures: the spiral background "mc_spin1.pcx" and the
// texture "elm_red2.pcx", both in one palette of ramps, and the section's
// table "globedat.dat".

#include "globe.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "assetgen.h"
#include "font.h"
#include "trig.h"

namespace assetgen {

namespace {

struct Rgb {
  int r, g, b;
};

// The full colour of each ramp; see the ramp numbers in globe.h.
constexpr std::array<Rgb, 8> kRampColours{{
    {40, 60, 200},    // background: deep blue
    {200, 24, 32},    // texture: sea, dark red
    {150, 70, 220},   // background: violet
    {250, 110, 40},   // texture: land, orange red
    {40, 190, 190},   // background: teal
    {255, 170, 190},  // texture: grid, pink
    {170, 210, 255},  // background: pale sky
    {255, 240, 90},   // texture: letters, yellow
}};

constexpr int kTopLevel = kRampSize - 1;

uint8_t colour_index(int ramp, int level) {
  return static_cast<uint8_t>(ramp * kRampSize + std::clamp(level, 0, kTopLevel));
}

// --- the texture -----------------------------------------------------------

constexpr double kTau = 2.0 * std::numbers::pi;

// sin and cos of an angle in radians, by the generator's own functions.
double sin_of(double radians) {
  return sine(radians / kTau);
}
double cos_of(double radians) {
  return cosine(radians / kTau);
}

// Continents: a smooth field, periodic across the texture's width so that
// the band closes round the sphere.
double land_field(double x, double y) {
  const double u = x * kTau / kTextureWidth;
  const double v = y * kTau / kTextureHeight;
  return sin_of(2 * u + 0.7) * sin_of(1.3 * v + 0.4) + 0.6 * sin_of(3 * u - 2 * v + 1.9) +
         0.45 * sin_of(5 * u + 3.1 * v) + 0.3 * sin_of(7 * u - 1.1) * cos_of(4.3 * v);
}

// The lettering across the equator band, as coverage; rows between two
// of its rows are blended, since the helix samples it between rows.
class Lettering {
 public:
  Lettering() : text_(render_text("DejaVuSans-Bold.ttf", 62, "ELMIME")) {
    left_ = (kTextureWidth - text_.width) / 2;
    top_ = 100 - text_.height / 2;
  }
  double coverage(int x, double y) const {
    const int col = x - left_;
    if (col < 0 || col >= text_.width) return 0.0;
    const double row = y - top_;
    const int r0 = static_cast<int>(std::floor(row));
    const double f = row - r0;
    return (1.0 - f) * at(col, r0) + f * at(col, r0 + 1);
  }

 private:
  double at(int col, int row) const {
    if (row < 0 || row >= text_.height) return 0.0;
    return text_.alpha[static_cast<size_t>(row) * text_.width + col] / 255.0;
  }
  Coverage text_;
  int left_ = 0;
  int top_ = 0;
};

// Meridians every 45 degrees (40 columns) and parallels every 30 degrees
// (88 / 3 rows from the equator), two pixels wide; the equator itself is
// left to the lettering.
bool on_grid(int x, double y) {
  const int m = (x + 20) % 40;
  if (m == 0 || m == 39) return true;
  const double from_equator = std::abs(y - 100.0);
  for (int k = 1; k <= 2; ++k) {
    if (std::abs(from_equator - k * 88.0 / 3.0) < 1.0) return true;
  }
  return false;
}

uint8_t texel(const Lettering& letters, int x, double y) {
  // Letters above everything, their edges shaded down the letter ramp; a
  // dark rim where the ink is too faint keeps them apart from the land.
  constexpr double kInk = 0.35;
  const double ink = letters.coverage(x, y);
  if (ink >= kInk) {
    const double edge = (ink - kInk) / (1.0 - kInk);
    return colour_index(kLetterRamp,
                        kMaxShade + static_cast<int>(std::lround(edge * (kTopLevel - kMaxShade))));
  }
  if (ink > 0.02) return colour_index(kSeaRamp, kMaxShade);
  if (on_grid(x, y)) return colour_index(kGridRamp, kTopLevel - 1);
  const double field = land_field(x, y);
  if (field > 0.55) {
    const double inland = std::min(field - 0.55, 1.0);
    return colour_index(kLandRamp, kTopLevel - static_cast<int>(std::lround(inland * 4.0)));
  }
  const double swell = sin_of(x * kTau / 32.0 + y * 0.4) * sin_of(y * kTau / 23.0);
  return colour_index(kSeaRamp, kMaxShade + 3 + static_cast<int>(std::lround(swell * 2.0)));
}

// --- the background ----------------------------------------------------------

// Four interleaved spiral arms of shaded tubes round the centre of the
// lower half (the interference's picture), each arm a background ramp.
uint8_t background_pixel(int x, int y) {
  constexpr std::array<int, 4> kArmRamps{0, 2, 4, 6};
  constexpr double kRingRows = 28.0;
  const double dx = x - 160.0 + 0.5;
  const double dy = (y - 300.0 + 0.5) * 1.2;
  const double radius = std::sqrt(dx * dx + dy * dy);
  const double turn = arc_tangent(dy, dx);
  const double s = radius / kRingRows + kArmRamps.size() * turn;
  const double ring = std::floor(s);
  const double across = s - ring;
  const int arm = static_cast<int>(static_cast<long>(ring) % 4 + 4) % 4;
  const double tube = std::sqrt(sine(across / 2));
  return colour_index(kArmRamps[arm], 4 + static_cast<int>(std::lround(tube * (kTopLevel - 4))));
}

}  // namespace

Palette globe_palette() {
  Palette palette{};
  for (int ramp = 0; ramp < 8; ++ramp) {
    const Rgb full = kRampColours[ramp];
    for (int level = 0; level < kRampSize; ++level) {
      const double light = 0.1 + 0.9 * level / kTopLevel;
      const int i = 3 * (ramp * kRampSize + level);
      palette[i] = static_cast<uint8_t>(std::lround(full.r * light));
      palette[i + 1] = static_cast<uint8_t>(std::lround(full.g * light));
      palette[i + 2] = static_cast<uint8_t>(std::lround(full.b * light));
    }
  }
  return palette;
}

std::vector<uint8_t> globe_texture() {
  const Lettering letters;
  std::vector<uint8_t> pixels(kTextureWidth * kTextureHeight);
  for (int r = 0; r < kTextureHeight; ++r) {
    for (int c = 0; c < kTextureWidth; ++c) {
      pixels[r * kTextureWidth + c] = texel(letters, c, r + static_cast<double>(c) / kTextureWidth);
    }
  }
  return pixels;
}

std::vector<uint8_t> globe_background() {
  std::vector<uint8_t> pixels(kTextureWidth * kBackgroundHeight);
  for (int y = 0; y < kBackgroundHeight; ++y) {
    for (int x = 0; x < kTextureWidth; ++x) pixels[y * kTextureWidth + x] = background_pixel(x, y);
  }
  return pixels;
}

std::vector<DataFile> make_globe() {
  const Palette palette = globe_palette();
  return {
      {"mc_spin1.pcx", encode_pcx(kTextureWidth, kBackgroundHeight, globe_background(), palette)},
      {"elm_red2.pcx", encode_pcx(kTextureWidth, kTextureHeight, globe_texture(), palette)},
      {"globedat.dat", globe_table()},
  };
}

}  // namespace assetgen
