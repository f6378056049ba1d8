/*
 * Supplies the textures and soft shapes that pictures are painted with, and turns the painted
 * float colours into palette indices. Noise comes from hashing lattice coordinates, so a value
 * depends on nothing but position and seed. Text is rendered to coverage, placed as a Stamp and
 * softened by repeated box blurs. quantize packs colours to 24 bits, counts the distinct ones,
 * splits them into boxes, averages each box and matches each distinct colour to an entry. No state
 * is kept between calls.
 */
#include "paint.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace assetgen {

// t is not clamped: outside 0 to 1 the result runs past a or b, and pack limits each channel
// later.
Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

float clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}

// The edges must differ, but may run downwards: smoothstep(5, 1, v) gives 1 at v = 1, 0.5 at 3 and
// 0 from 5 on.
float smoothstep(float edge0, float edge1, float v) {
  const float t = clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

float wave(float t) {
  // A smoothed triangle: within 2.5 % of a cosine, with no library call.
  float f = t - static_cast<float>(static_cast<int64_t>(t));
  // The cast cuts towards zero, so a negative t leaves a negative fraction: -0.25 becomes 0.75,
  // the same phase one period on.
  if (f < 0) f += 1;
  const float u = f < 0.5f ? 4 * f - 1 : 3 - 4 * f;  // -1 at 0, 1 at 0.5
  return -u * (1.5f - 0.5f * u * u);
}

uint32_t hash3(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t h = a * 0x9E3779B1u ^ b * 0x85EBCA77u ^ c * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

float noise01(uint32_t a, uint32_t b, uint32_t c) {
  // 24 bits are what a float holds exactly; converting all 32 could round up to 1.
  return static_cast<float>(hash3(a, b, c) >> 8) / static_cast<float>(1 << 24);
}

float value_noise(float x, float y, uint32_t seed, int period) {
  // Rounds down for negative v too: -0.5 gives -1. An exact -1 gives -2 with a fraction of 1, so
  // the full weight still falls on point -1.
  const auto cell = [](float v) { return static_cast<int>(v < 0 ? v - 1 : v); };
  const int x0 = cell(x), y0 = cell(y);
  const float fx = smoothstep(0, 1, x - static_cast<float>(x0));
  const float fy = smoothstep(0, 1, y - static_cast<float>(y0));
  const auto at = [&](int cx, int cy) {
    // The second modulo is for negative cells: with period 8, cell -1 becomes 7. Both corners of a
    // cell wrap, so the last one blends into the first.
    if (period > 0) cx = (cx % period + period) % period;
    return noise01(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), seed);
  };
  const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
  const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
  return top + (bottom - top) * fy;
}

namespace {

// One box blur along rows (step 1) or columns (step width) of a float grid.
void box_pass(std::vector<float>& grid, int width, int height, int radius, bool rows) {
  const int lines = rows ? height : width;
  const int length = rows ? width : height;
  const auto index = [&](int line, int i) {
    return rows ? static_cast<size_t>(line) * width + i : static_cast<size_t>(i) * width + line;
  };
  // The sum must subtract values as they were before blurring, and the grid is overwritten as the
  // window moves, hence the copy.
  std::vector<float> line_copy(static_cast<size_t>(length));
  // The divisor stays the full window even at the ends, so what lies outside counts as 0: with
  // radius 1, 0 0 90 0 0 becomes 0 30 30 30 0.
  const float scale = 1.0f / static_cast<float>(2 * radius + 1);
  for (int line = 0; line < lines; ++line) {
    for (int i = 0; i < length; ++i) line_copy[i] = grid[index(line, i)];
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
      if (i >= 0 && i < length) sum += line_copy[i];
    }
    for (int i = 0; i < length; ++i) {
      grid[index(line, i)] = sum * scale;
      if (i + radius + 1 < length) sum += line_copy[i + radius + 1];
      if (i - radius >= 0) sum -= line_copy[i - radius];
    }
  }
}

}  // namespace

Coverage blur(const Coverage& c, int radius) {
  // Each of the three passes carries coverage out by at most one radius.
  const int margin = 3 * radius;
  const int width = c.width + 2 * margin, height = c.height + 2 * margin;
  std::vector<float> grid(static_cast<size_t>(width) * height, 0.0f);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      grid[static_cast<size_t>(y + margin) * width + x + margin] =
          c.alpha[static_cast<size_t>(y) * c.width + x];
    }
  }
  for (int pass = 0; pass < 3; ++pass) {
    box_pass(grid, width, height, radius, true);
    box_pass(grid, width, height, radius, false);
  }
  Coverage out;
  out.width = width;
  out.height = height;
  out.alpha.resize(grid.size());
  for (size_t i = 0; i < grid.size(); ++i) {
    // Rounds to the nearest integer; the clamp also catches the small drift of the running sums
    // below 0 or above 255.
    out.alpha[i] = static_cast<uint8_t>(std::clamp(grid[i] + 0.5f, 0.0f, 255.0f));
  }
  return out;
}

float coverage_at(const Coverage& c, int x, int y) {
  if (x < 0 || y < 0 || x >= c.width || y >= c.height) return 0;
  return static_cast<float>(c.alpha[static_cast<size_t>(y) * c.width + x]) / 255.0f;
}

Stamp Stamp::blurred(int radius) const {
  // The origin moves back by the margin blur adds, so at() still finds the shape at the same
  // picture pixels.
  return {blur(coverage, radius), x - 3 * radius, y - 3 * radius};
}

int fitting_size(const char* face, const char* text, int max_width, int max_height) {
  // Inked width grows with the size, so the largest fitting size is found
  // by halving.
  int fits = 0, too_wide = max_height + 1;
  // fits has been seen to fit, or is 0; too_wide has been seen not to, or is max_height + 1. If 7
  // is the largest that fits up to 10, the sizes tried are 5, 8, 6 and 7.
  while (too_wide - fits > 1) {
    const int height = (fits + too_wide) / 2;
    (render_text(face, height, text).width <= max_width ? fits : too_wide) = height;
  }
  if (fits == 0) throw std::invalid_argument(std::string("no size of ") + face + " fits " + text);
  return fits;
}

Stamp centred_text(const char* face, int size, const char* text, int centre_x, int centre_y) {
  Coverage c = render_text(face, size, text);
  // Worked out before c is moved from. A width of 5 centred on 160 starts at 158 and ends at 162.
  const int x = centre_x - c.width / 2, y = centre_y - c.height / 2;
  return {std::move(c), x, y};
}

Palette grey_palette() {
  Palette p{};
  for (int i = 0; i < 256; ++i) {
    p[3 * i] = p[3 * i + 1] = p[3 * i + 2] = static_cast<uint8_t>(i);
  }
  return p;
}

namespace {

struct ColourCount {
  uint32_t rgb;  // 0xRRGGBB
  uint32_t count;
};

uint32_t channel(uint32_t rgb, int c) {
  return rgb >> (16 - 8 * c) & 0xFF;
}

uint32_t pack(Rgb c) {
  const auto byte = [](float v) { return static_cast<uint32_t>(clamp01(v) * 255.0f + 0.5f); };
  return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// A half-open range of the distinct-colour array, which must hold at least one colour for measure
// to find a range.
struct Box {
  size_t begin, end;
  int axis;  // the channel of the widest range
  uint32_t range;
  uint64_t count;
};

Box measure(const std::vector<ColourCount>& colours, size_t begin, size_t end) {
  std::array<uint32_t, 3> lo{255, 255, 255}, hi{0, 0, 0};
  uint64_t count = 0;
  for (size_t i = begin; i < end; ++i) {
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], channel(colours[i].rgb, c));
      hi[c] = std::max(hi[c], channel(colours[i].rgb, c));
    }
    count += colours[i].count;
  }
  Box box{begin, end, 0, 0, count};
  for (int c = 0; c < 3; ++c) {
    if (hi[c] - lo[c] > box.range) box.range = hi[c] - lo[c], box.axis = c;
  }
  return box;
}

// Boxes are split where a wide range meets many pixels; a box of one colour
// stays whole.
uint64_t priority(const Box& box) {
  // Two distinct colours differ in some channel, so 0 means exactly a box that cannot be split.
  return box.end - box.begin < 2 ? 0 : uint64_t{box.range} * box.range * box.count;
}

}  // namespace

Indexed quantize(const std::vector<Rgb>& colours, const std::vector<bool>& opaque, int first) {
  if (first < 1 && !opaque.empty()) throw std::invalid_argument("quantize: index 0 is clear");
  const auto is_opaque = [&](size_t i) { return opaque.empty() || opaque[i]; };
  std::vector<uint32_t> packed(colours.size());
  std::vector<uint32_t> sorted;
  for (size_t i = 0; i < colours.size(); ++i) {
    packed[i] = pack(colours[i]);
    if (is_opaque(i)) sorted.push_back(packed[i]);
  }
  std::sort(sorted.begin(), sorted.end());
  std::vector<ColourCount> unique;
  for (const uint32_t rgb : sorted) {
    if (unique.empty() || unique.back().rgb != rgb) unique.push_back({rgb, 0});
    ++unique.back().count;
  }

  std::vector<Box> boxes;
  if (!unique.empty()) boxes.push_back(measure(unique, 0, unique.size()));
  while (boxes.size() < static_cast<size_t>(256 - first)) {
    const auto widest =
        std::max_element(boxes.begin(), boxes.end(),
                         [](const Box& a, const Box& b) { return priority(a) < priority(b); });
    if (priority(*widest) == 0) break;
    // A copy, because the iterator's box is overwritten by the lower half and push_back may move
    // the vector.
    const Box box = *widest;
    const int axis = box.axis;
    std::sort(unique.begin() + static_cast<std::ptrdiff_t>(box.begin),
              unique.begin() + static_cast<std::ptrdiff_t>(box.end),
              [axis](const ColourCount& a, const ColourCount& b) {
                const uint32_t ka = channel(a.rgb, axis), kb = channel(b.rgb, axis);
                // Distinct colours never tie on rgb, so the order, and with it the cut, does not
                // depend on the library's sort.
                return ka != kb ? ka < kb : a.rgb < b.rgb;
              });
    // Both halves keep at least one colour. Counts 5 1 1 1 cut after the first; counts 1 1 6 cut
    // after the second, though the lower half is still light.
    size_t split = box.begin + 1;
    uint64_t below = unique[box.begin].count;
    while (split < box.end - 1 && 2 * below < box.count) below += unique[split++].count;
    *widest = measure(unique, box.begin, split);
    boxes.push_back(measure(unique, split, box.end));
  }

  Indexed out;
  std::vector<std::array<int, 3>> entries;
  for (const Box& box : boxes) {
    std::array<uint64_t, 3> sum{};
    for (size_t i = box.begin; i < box.end; ++i) {
      for (int c = 0; c < 3; ++c) sum[c] += uint64_t{channel(unique[i].rgb, c)} * unique[i].count;
    }
    std::array<int, 3> entry{};
    // The mean weighted by pixels, rounded to nearest: 10 three times and 13 once give (43 + 2) /
    // 4 = 11.
    for (int c = 0; c < 3; ++c) entry[c] = static_cast<int>((sum[c] + box.count / 2) / box.count);
    const size_t index = static_cast<size_t>(first) + entries.size();
    for (int c = 0; c < 3; ++c) out.palette[3 * index + c] = static_cast<uint8_t>(entry[c]);
    entries.push_back(entry);
  }

  // Every colour goes to its nearest entry, which need not be its own box's.
  std::sort(unique.begin(), unique.end(),
            [](const ColourCount& a, const ColourCount& b) { return a.rgb < b.rgb; });
  // Splitting reordered slices of the array, so the sort above restores the rgb order that
  // lower_bound needs. The boxes' ranges no longer apply after it.
  std::vector<uint8_t> nearest(unique.size());
  for (size_t u = 0; u < unique.size(); ++u) {
    int best = 0, best_distance = 1 << 30;
    for (size_t e = 0; e < entries.size(); ++e) {
      int distance = 0;
      for (int c = 0; c < 3; ++c) {
        const int d = static_cast<int>(channel(unique[u].rgb, c)) - entries[e][c];
        distance += d * d;
      }
      // On a tie the lower index wins.
      if (distance < best_distance) best_distance = distance, best = static_cast<int>(e);
    }
    nearest[u] = static_cast<uint8_t>(first + best);
  }
  out.pixels.resize(colours.size(), 0);
  for (size_t i = 0; i < colours.size(); ++i) {
    if (!is_opaque(i)) continue;
    // The search finds an exact match, since each opaque pixel's packed colour was counted into
    // unique.
    const auto at = std::lower_bound(unique.begin(), unique.end(), packed[i],
                                     [](const ColourCount& a, uint32_t v) { return a.rgb < v; });
    out.pixels[i] = nearest[static_cast<size_t>(at - unique.begin())];
  }
  return out;
}

}  // namespace assetgen
