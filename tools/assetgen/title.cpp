// "disk.pcx": the title that stays up while the program loads. Drawn in
// true colour, then reduced to its own 256 colours.

#include <algorithm>
#include <cmath>

#include "paint.h"
#include "pictures.h"

namespace assetgen {

namespace {

constexpr int kW = kScreenWidth, kH = kScreenHeight;
constexpr int kHorizon = 128;

Rgb sky(int y) {
  const float t = static_cast<float>(y) / kHorizon;
  const Rgb night{0.02f, 0.01f, 0.09f}, dusk{0.30f, 0.06f, 0.38f}, glow{0.98f, 0.50f, 0.28f};
  return t < 0.6f ? mix(night, dusk, t / 0.6f) : mix(dusk, glow, (t - 0.6f) / 0.4f);
}

// A grid floor in perspective, fading into the haze at the horizon, at a
// point of the picture.
Rgb grid_floor(float x, float y) {
  const float depth = 64.0f / (y - static_cast<float>(kHorizon) + 1);
  const float along = depth * 2.0f;
  const float across = (x - static_cast<float>(kW / 2)) * depth / 24.0f;
  const auto line = [](float v, float width) {
    const float f = v - std::floor(v);
    return 1 - smoothstep(0, width, std::min(f, 1 - f));
  };
  const float grid = std::max(line(along, 0.06f * depth), line(across, 0.05f * depth + 0.02f));
  const float haze = clamp01(depth / 40.0f);
  const Rgb floor = mix(Rgb{0.06f, 0.0f, 0.12f}, Rgb{1.0f, 0.25f, 0.75f}, clamp01(grid));
  return mix(floor, Rgb{0.55f, 0.20f, 0.40f}, haze);
}

// A low sun behind the horizon, cut by bands that widen towards it.
bool sun_band(int y) {
  const int below = y - 92;
  if (below < 0) return false;
  const int period = 8;
  const int gap = 1 + below / 12;
  return below % period < gap;
}

Rgb background(int x, int y) {
  if (y < kHorizon) {
    Rgb c = sky(y);
    const float dx = static_cast<float>(x - kW / 2), dy = static_cast<float>(y - kHorizon);
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r < 58 && !sun_band(y)) {
      const float t = static_cast<float>(y - (kHorizon - 58)) / 58.0f;
      c = mix(Rgb{1.0f, 0.92f, 0.35f}, Rgb{1.0f, 0.30f, 0.55f}, t);
    } else if (r < 90) {
      c = mix(c, Rgb{1.0f, 0.55f, 0.45f}, 0.35f * (1 - (r - 58) / 32));
    }
    // Stars, fewer towards the horizon.
    const float star = noise01(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 11);
    if (r >= 90 && star > 0.994f - 0.004f * (1 - static_cast<float>(y) / kHorizon)) {
      c = mix(c, Rgb{1, 1, 1}, 0.4f + 60 * (star - 0.99f));
    }
    // Far hills in front of the sun.
    const float ridge = 6 + 14 * value_noise(static_cast<float>(x) / 23.0f, 0.5f, 5, 0);
    if (static_cast<float>(kHorizon - y) < ridge) c = mix(Rgb{0.10f, 0.02f, 0.18f}, c, 0.15f);
    return c;
  }
  // The grid floor, averaged over 4x4 points of each pixel: its lines
  // narrow to under a pixel towards the horizon, and a single point a
  // pixel draws them as stairs.
  Rgb sum{};
  constexpr int kSub = 4;
  for (int j = 0; j < kSub; ++j) {
    for (int i = 0; i < kSub; ++i) {
      const Rgb c = grid_floor(static_cast<float>(x) + (i + 0.5f) / kSub - 0.5f,
                               static_cast<float>(y) + (j + 0.5f) / kSub - 0.5f);
      sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
    }
  }
  constexpr float kPoints = kSub * kSub;
  return {sum.r / kPoints, sum.g / kPoints, sum.b / kPoints};
}

// The name's lettering: a sky-blue chrome above the middle, gold below.
Rgb chrome(float t) {
  if (t < 0.5f) return mix(Rgb{0.92f, 0.97f, 1.0f}, Rgb{0.20f, 0.35f, 0.85f}, t / 0.5f);
  return mix(Rgb{1.0f, 0.88f, 0.40f}, Rgb{0.55f, 0.18f, 0.08f}, (t - 0.5f) / 0.5f);
}

}  // namespace

DataFile make_title() {
  const char* face = "DejaVuSans-BoldOblique.ttf";
  const char* name = "TAVIMOR";
  const Stamp title = centred_text(face, fitting_size(face, name, 292, 90), name, kW / 2, 62);
  const Stamp outline = title.blurred(1);
  const Stamp shadow = title.moved(4, 5).blurred(2);
  const Stamp glow = title.blurred(7);
  const Stamp loading = centred_text("DejaVuSans-Bold.ttf", 12, "loading...", kW / 2, 184);
  const Stamp loading_edge = loading.blurred(1);

  std::vector<Rgb> colours(kW * kH);
  for (int y = 0; y < kH; ++y) {
    const float t =
        clamp01(static_cast<float>(y - title.y) / static_cast<float>(title.coverage.height - 1));
    for (int x = 0; x < kW; ++x) {
      Rgb c = background(x, y);
      c = mix(c, Rgb{1.0f, 0.35f, 0.85f}, 0.55f * clamp01(1.4f * glow.at(x, y)));
      c = mix(c, Rgb{0, 0, 0}, 0.75f * clamp01(shadow.at(x, y)));
      c = mix(c, Rgb{0.05f, 0.0f, 0.10f}, clamp01(3 * outline.at(x, y)));
      c = mix(c, chrome(t), title.at(x, y));
      c = mix(c, Rgb{0.04f, 0.0f, 0.08f}, 0.8f * clamp01(3 * loading_edge.at(x, y)));
      c = mix(c, Rgb{1.0f, 0.85f, 0.95f}, loading.at(x, y));
      colours[static_cast<size_t>(y) * kW + x] = c;
    }
  }
  const Indexed picture = quantize(colours, {}, 0);
  return pcx_file("disk.pcx", kH, picture.pixels, picture.palette);
}

}  // namespace assetgen
