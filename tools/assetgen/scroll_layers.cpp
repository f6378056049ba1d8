// The scroller's three layers, chosen for the speeds the scroller gives
// them: behind, a sky of clouds that the wind drives sideways, four pixels
// a frame; in the middle, still, the far mountains and the hills, which a
// viewer standing there sees still; in front, the tree the viewer stands
// under, near enough to sway up and down.
//
// Every layer is opaque or clear in whole groups of four pixels (one
// offset of the unchained screen): a group with both kinds of pixel makes
// the scroller change the map mask, two port writes, in every layer behind
// it, every frame. Shapes therefore step by four pixels across and by one
// down; a dark rim where a shape meets the clear keeps the steps crisp.

#include <algorithm>
#include <cmath>
#include <functional>

#include "paint.h"
#include "pictures.h"

namespace assetgen {

namespace {

constexpr int kW = kScreenWidth;
constexpr int kGroup = 4;
constexpr int kStripTop = 154;  // the middle layer's rows from here on are the fixed strip

struct Layer {
  int height = 0;
  std::vector<Rgb> colours;
  std::vector<bool> opaque;
};

// Fills a layer: opaque_at is asked once per group (at its centre), colour
// once per opaque pixel. Pixels next to the clear are darkened by rim.
Layer paint_layer(int height, const std::function<bool(float x, int y)>& opaque_at,
                  const std::function<Rgb(int x, int y)>& colour, float rim) {
  Layer layer{height, std::vector<Rgb>(static_cast<size_t>(kW) * height),
              std::vector<bool>(static_cast<size_t>(kW) * height)};
  for (int y = 0; y < height; ++y) {
    for (int g = 0; g < kW / kGroup; ++g) {
      if (!opaque_at(static_cast<float>(g * kGroup) + 1.5f, y)) continue;
      for (int x = g * kGroup; x < (g + 1) * kGroup; ++x) {
        layer.opaque[static_cast<size_t>(y) * kW + x] = true;
      }
    }
  }
  const auto is_opaque = [&](int x, int y) {
    return x < 0 || x >= kW || y < 0 || y >= height ||
           layer.opaque[static_cast<size_t>(y) * kW + x];
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (!is_opaque(x, y)) continue;
      Rgb c = colour(x, y);
      const bool edge = !is_opaque(x - 1, y) || !is_opaque(x + 1, y) || !is_opaque(x, y - 1) ||
                        !is_opaque(x, y + 1);
      if (edge) c = mix(c, Rgb{0.02f, 0.03f, 0.05f}, rim);
      layer.colours[static_cast<size_t>(y) * kW + x] = c;
    }
  }
  return layer;
}

// Two octaves of value noise that repeat every 320 pixels across.
float clouds_noise(float x, float y, uint32_t seed) {
  return 0.65f * value_noise(x / 40.0f, y / 14.0f, seed, kW / 40) +
         0.35f * value_noise(x / 16.0f, y / 7.0f, seed + 1, kW / 16);
}

// A ridge line, repeating every 320 pixels across: its height above row 0.
float ridge(float x, float cell, uint32_t seed, float depth) {
  const int period = static_cast<int>(static_cast<float>(kW) / cell);
  return depth * (0.7f * value_noise(x / cell, 0.5f, seed, period) +
                  0.3f * value_noise(2 * x / cell, 0.5f, seed + 1, 2 * period));
}

// Back: sky and wind-torn clouds, nothing that stands on the ground. It
// moves left by a group a frame and each row's end shows beside the next
// row's start, so it is painted as a helix: repeating every 320 pixels
// across, and each pixel a 320th of a row lower than the one to its left,
// so that the end of a row runs on into the start of the next with no
// step. (Once a turn of the layer, every 80 frames, the whole sky moves up
// a row; the clouds change too slowly downwards for that to show.)
Layer back() {
  const auto colour = [](int x, int y) {
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y) + fx / kW;
    const float t = clamp01(fy / 150.0f);
    Rgb c = t < 0.55f
                ? mix(Rgb{0.10f, 0.22f, 0.58f}, Rgb{0.45f, 0.68f, 0.95f}, t / 0.55f)
                : mix(Rgb{0.45f, 0.68f, 0.95f}, Rgb{0.98f, 0.86f, 0.72f}, (t - 0.55f) / 0.45f);
    // Streaks drawn out by the wind: stretched across, soft downwards.
    const float band = smoothstep(0, 18, fy) * (1 - smoothstep(90, 120, fy));
    const float torn =
        0.7f * clouds_noise(fx, fy, 21) + 0.3f * value_noise(fx / 80.0f, fy / 5.0f, 23, kW / 80);
    const float cloud = smoothstep(0.50f, 0.70f, torn) * band;
    const float shade = clamp01(clouds_noise(fx, fy - 3, 21) - clouds_noise(fx, fy, 21) + 0.5f);
    return mix(c, mix(Rgb{1, 1, 1}, Rgb{0.62f, 0.66f, 0.80f}, shade), cloud);
  };
  return paint_layer(
      200, [](float, int) { return true; }, colour, 0);
}

// The far mountains' two ridges, above the hills.
float far_ridge(float x) {
  return 86 - ridge(x, 40, 31, 40);
}
float near_ridge(float x) {
  return 104 - ridge(x + 97, 26, 41, 22);
}

// Middle: mountains, and green hills with fir trees, fixed on screen, and below row 154
// the strip that never moves, with its banner.
float hill_top(float x) {
  return 108 + 14 * wave(x / 410.0f + 0.15f) + 6 * wave(x / 130.0f) -
         4 * value_noise(x / 12.0f, 3.5f, 51, 0);
}

struct Fir {
  float x, height;
};
// Each axis is a group's centre, so a tip is one group wide.
constexpr Fir kFirs[] = {{54, 50}, {78, 34}, {150, 40}, {214, 58}, {238, 36}, {270, 44}};

// Where across a fir the point lies: 0 on its axis, -1 and 1 on its left
// and right outline; 2 outside every fir.
float fir_across(float x, float y) {
  float nearest = 2;
  for (const Fir& fir : kFirs) {
    const float base = hill_top(fir.x) + 6, top = base - fir.height;
    if (y < top || y > base) continue;
    // Four tiers, each a triangle wider than the one above.
    const float along = (y - top) / fir.height;
    const float tier = along * 4 - std::floor(along * 4);
    const float half = 1 + fir.height * 0.30f * along * (0.45f + 0.55f * tier);
    const float across = (x - fir.x) / half;
    if (std::abs(across) < std::abs(nearest)) nearest = across;
  }
  return nearest;
}

bool in_fir(float x, int y) {
  return std::abs(fir_across(x, static_cast<float>(y))) < 1;
}

Layer middle() {
  const Stamp name = centred_text("DejaVuSans-Bold.ttf", 22, "TAVIMOR", kW / 2, 169);
  const Stamp name_edge = name.blurred(1);
  const Stamp hint = centred_text("DejaVuSans.ttf", 11, "press any key to leave", kW / 2, 190);
  const auto opaque = [](float x, int y) {
    return y >= kStripTop || static_cast<float>(y) >= far_ridge(x) || in_fir(x, y);
  };
  const auto colour = [&](int x, int y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (y >= kStripTop) {
      if (y < kStripTop + 2) return Rgb{0.95f, 0.72f, 0.30f};
      const float t = static_cast<float>(y - kStripTop) / (200 - kStripTop);
      Rgb c = mix(Rgb{0.16f, 0.08f, 0.30f}, Rgb{0.04f, 0.02f, 0.10f}, t);
      const float nt =
          clamp01(static_cast<float>(y - name.y) / static_cast<float>(name.coverage.height - 1));
      c = mix(c, Rgb{0, 0, 0}, clamp01(2 * name_edge.at(x - 1, y - 1)));
      c = mix(c, mix(Rgb{1.0f, 0.95f, 0.60f}, Rgb{0.90f, 0.40f, 0.10f}, nt), name.at(x, y));
      return mix(c, Rgb{0.75f, 0.78f, 0.95f}, hint.at(x, y));
    }
    if (in_fir(fx, y) && fy < hill_top(fx) + 3) {
      // Lit from the right, as the trees in front are.
      const float lit = 0.5f + 0.5f * fir_across(fx, fy);
      const float speck = noise01(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 61);
      return mix(Rgb{0.05f, 0.20f, 0.13f}, Rgb{0.18f, 0.48f, 0.24f}, lit * (0.75f + 0.25f * speck));
    }
    if (fy < hill_top(fx)) {
      // The mountains, bluer with the distance, snow on the far tops.
      const float far = far_ridge(fx), near = near_ridge(fx);
      if (fy > near) {
        return mix(Rgb{0.30f, 0.40f, 0.52f}, Rgb{0.18f, 0.28f, 0.40f},
                   clamp01((fy - near) / 40.0f));
      }
      const float snow = smoothstep(5, 1, fy - far) * smoothstep(20, 32, 86 - far);
      return mix(
          mix(Rgb{0.50f, 0.55f, 0.75f}, Rgb{0.62f, 0.68f, 0.84f}, clamp01((fy - far) / 40.0f)),
          Rgb{0.95f, 0.96f, 1.0f}, snow);
    }
    const float depth = clamp01((fy - hill_top(fx)) / 40.0f);
    const float grain = value_noise(fx / 3.0f, fy / 2.0f, 71, 0);
    return mix(mix(Rgb{0.52f, 0.78f, 0.30f}, Rgb{0.20f, 0.45f, 0.16f}, depth),
               Rgb{0.15f, 0.35f, 0.12f}, 0.35f * grain);
  };
  return paint_layer(200, opaque, colour, 0.6f);
}

// Front: a great tree at each side, branches and leaves reaching in, a
// canopy at the top of the picture and tall grass at the foot; the window
// shown slides from rows 0..153 down to rows 120..273 and back.
float trunk_edge(float y, uint32_t seed) {
  return 30 + 6 * wave(y / 170.0f) + 3 * value_noise(y / 20.0f, 0.5f, seed, 0);
}

struct Branch {
  float y;       // where it leaves the trunk
  bool left;     // from the left tree
  float length;  // how far in it reaches
  float rise;    // rise over its length
};
constexpr Branch kBranches[] = {{60, true, 120, 30}, {190, false, 110, 26}, {250, true, 80, 18}};

float leaf_density(float x, float y) {
  float d = 0;
  for (const Branch& b : kBranches) {
    const float end_x = b.left ? b.length + 30 : kW - 30 - b.length;
    const float dx = (x - end_x) / 34.0f, dy = (y - (b.y - b.rise)) / 24.0f;
    d = std::max(d, 1 - (dx * dx + dy * dy));
  }
  const float canopy = 1 - smoothstep(10, 34, y);
  return std::max(d, canopy) + 0.35f * (value_noise(x / 9.0f, y / 9.0f, 81, 0) - 0.5f);
}

bool on_branch(float x, float y) {
  for (const Branch& b : kBranches) {
    const float along = b.left ? (x - 24) / b.length : (kW - 24 - x) / b.length;
    if (along < 0 || along > 1) continue;
    const float centre = b.y - b.rise * along;
    if (std::abs(y - centre) < 7 * (1 - 0.7f * along)) return true;
  }
  return false;
}

float grass_top(float x) {
  return 244 + 22 * noise01(static_cast<uint32_t>(x / kGroup), 0, 91) + 8 * wave(x / 150.0f);
}

Layer front() {
  const auto opaque = [](float x, int y) {
    const float fy = static_cast<float>(y);
    return x < trunk_edge(fy, 101) || x > kW - trunk_edge(fy, 102) || on_branch(x, fy) ||
           leaf_density(x, fy) > 0.55f || fy > grass_top(x);
  };
  const auto colour = [](int x, int y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float speck = noise01(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 111);
    if (fy > grass_top(fx)) {
      const float t = clamp01((fy - grass_top(fx)) / 30.0f);
      return mix(Rgb{0.30f, 0.55f, 0.15f}, Rgb{0.06f, 0.20f, 0.06f}, t * (0.8f + 0.2f * speck));
    }
    if (leaf_density(fx, fy) > 0.55f) {
      const float light = value_noise(fx / 6.0f, fy / 5.0f, 121, 0);
      return mix(Rgb{0.05f, 0.22f, 0.08f}, Rgb{0.30f, 0.58f, 0.18f}, light * (0.7f + 0.3f * speck));
    }
    // Bark: round in the light from the right, with long cracks.
    const bool left = fx < kW / 2;
    const float edge = left ? trunk_edge(fy, 101) : trunk_edge(fy, 102);
    const float across = left ? clamp01(fx / edge) : clamp01((kW - 1 - fx) / edge);
    const float lit = left ? across : 1 - 0.6f * across;
    const float crack = value_noise(fx / 2.5f, fy / 30.0f, 131, 0);
    const Rgb bark = mix(Rgb{0.16f, 0.09f, 0.05f}, Rgb{0.52f, 0.34f, 0.20f}, lit);
    return mix(bark, Rgb{0.08f, 0.04f, 0.02f}, crack > 0.7f ? 0.6f : 0.0f);
  };
  return paint_layer(400, opaque, colour, 0.7f);
}

}  // namespace

std::vector<DataFile> make_scroll_layers() {
  const Layer layers[] = {front(), middle(), back()};
  // One palette for all three, as only the front layer's is loaded.
  std::vector<Rgb> colours;
  std::vector<bool> opaque;
  for (const Layer& layer : layers) {
    colours.insert(colours.end(), layer.colours.begin(), layer.colours.end());
    opaque.insert(opaque.end(), layer.opaque.begin(), layer.opaque.end());
  }
  const Indexed all = quantize(colours, opaque, 1);
  std::vector<DataFile> files;
  auto at = all.pixels.begin();
  const char* names[] = {"scroll1.pcx", "scroll2.pcx", "scroll3.pcx"};
  for (int n = 0; n < 3; ++n) {
    const auto end = at + static_cast<std::ptrdiff_t>(kW) * layers[n].height;
    files.push_back(
        pcx_file(names[n], layers[n].height, std::vector<uint8_t>(at, end), all.palette));
    at = end;
  }
  return files;
}

}  // namespace assetgen
