#pragma once

// The generator's paint box: colours in floating point, soft shapes from
// lettering, smooth periodic waves and hashed noise, and the reduction of a
// true-colour picture to an indexed one. Nothing but + - * /, sqrt and
// floor, each rounded exactly, and no library sine: a picture has the same
// bytes on every run, and no step rests on how a maths library rounds.

#include <cstdint>
#include <vector>

#include "font.h"
#include "pcx.h"

namespace assetgen {

struct Rgb {
  float r = 0, g = 0, b = 0;
};

Rgb mix(Rgb a, Rgb b, float t);
float clamp01(float v);
// Hermite step from 0 at edge0 to 1 at edge1.
float smoothstep(float edge0, float edge1, float v);
// A smooth wave of period 1 between -1 and 1 (a cosine look-alike).
float wave(float t);
// A well-mixed 32-bit hash of three values, and its value in [0, 1).
uint32_t hash3(uint32_t a, uint32_t b, uint32_t c);
float noise01(uint32_t a, uint32_t b, uint32_t c);
// Value noise, smooth between integer lattice points; period wraps x (0 for
// none), so a layer can be made seamless sideways.
float value_noise(float x, float y, uint32_t seed, int period);

// Coverage spread by three box blurs of the radius (close to a Gaussian),
// grown by three radii on every side so nothing is cut.
Coverage blur(const Coverage& c, int radius);
// Coverage in [0, 1] at (x, y) of the coverage's own grid; 0 outside.
float coverage_at(const Coverage& c, int x, int y);

// Coverage placed on a picture with its top-left corner at (x, y).
struct Stamp {
  Coverage coverage;
  int x = 0, y = 0;
  float at(int px, int py) const { return coverage_at(coverage, px - x, py - y); }
  // The same shape spread by blur, still in place.
  Stamp blurred(int radius) const;
  Stamp moved(int dx, int dy) const { return {coverage, x + dx, y + dy}; }
};
// The largest size (pixels to the em) up to max_height at which the text's
// inked width is at most max_width.
int fitting_size(const char* face, const char* text, int max_width, int max_height);
// Text with its inked box centred on (centre_x, centre_y).
Stamp centred_text(const char* face, int size, const char* text, int centre_x, int centre_y);

// 256-entry palette whose entry i is grey i (as the grey ramp the program
// loads itself: index i shows grey i / 4 on the DAC).
Palette grey_palette();

// Reduces true colour to an indexed picture: the opaque pixels' colours are
// cut by median into at most 256 - first colours, placed from index first
// on; transparent pixels (opaque empty means none) get index 0.
struct Indexed {
  std::vector<uint8_t> pixels;
  Palette palette{};
};
Indexed quantize(const std::vector<Rgb>& colours, const std::vector<bool>& opaque, int first);

}  // namespace assetgen
