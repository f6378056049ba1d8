#pragma once

// Models of what the globe's and the rotation's draws put on the screen,
// and a walk of displayed frames along them: every frame must be one whole
// draw, or for the rotation its top rows one, in the order drawn.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "effects/rotate.h"

namespace draw_chain {

using Indexed = std::vector<uint8_t>;  // 320x200 colour indices

// The globe section's draws with every wait one tick, on a model of the
// unchained screen: the picture each draw and start offset put up, the
// set-up's first.
class GlobeModel {
 public:
  GlobeModel(std::vector<uint8_t> table, std::vector<uint8_t> texture,
             std::vector<uint8_t> background)
      : table_(std::move(table)),
        texture_(std::move(texture)),
        background_(std::move(background)),
        planes_(4 * 65536) {
    for (uint32_t copy : {0u, 32000u}) {
      for (uint32_t o = 0; o < 32000; ++o) {
        for (uint32_t p = 0; p < 4; ++p) planes_[4 * (copy + o) + p] = background_[4 * o + p];
      }
    }
    Show(48000);
  }

  std::vector<Indexed> Run() {
    int x = 0, y = 60, max_y = 290;
    uint32_t texture = 0, start = 47920;
    for (int counter = 398; counter >= 0;) {
      Draw(0, x, y, texture);
      Show(start -= 32000);
      counter -= 1;
      y = std::min(y + 1, max_y);
      texture += 2;
      Draw(32000, x, y, texture);
      max_y -= 1;
      Show(start += 32000 - 80);
      if (++y > max_y) {
        y = max_y;
        ++x;
      }
      counter -= 1;
    }
    for (int counter = 31;;) {
      x -= 1;
      y -= 2;
      texture += 2;
      Draw(32000, x, y, texture);
      Show(32000);
      y -= 1;
      if (--counter <= 0) break;
      texture += 2;
      Draw(0, x, y, texture);
      Show(32000);
      if (--counter < 0) break;
    }
    return views_;
  }

  // The area at offset 0 as a linear picture, as the rotation reads it.
  std::vector<uint8_t> Copy1() const {
    std::vector<uint8_t> picture(65536);
    for (uint32_t i = 0; i < 64000; ++i) picture[i] = planes_[4 * (i / 4) + i % 4];
    return picture;
  }

 private:
  uint16_t Word(size_t at) const { return static_cast<uint16_t>(table_[at] | table_[at + 1] << 8); }

  void Draw(uint32_t area, int x, int y, uint32_t texture) {
    uint32_t plane = static_cast<uint32_t>(x) % 4;
    auto base = static_cast<uint16_t>(80 * y + x / 4);
    size_t at = 0;
    for (int column = 0; column < 105; ++column) {
      const uint16_t first = Word(at), margin = Word(at + 2), count = Word(at + 4);
      at += 6;
      auto o = static_cast<uint16_t>(base + 80 * first);
      auto put = [&](uint8_t value) {
        planes_[4 * static_cast<uint16_t>(area + o) + plane] = value;
        o = static_cast<uint16_t>(o + 80);
      };
      auto repair = [&] {
        for (int m = 0; m < margin; ++m) put(background_[4 * o + plane]);
      };
      repair();
      for (int t = 0; t < count; ++t, at += 3) {
        const uint8_t b = texture_[texture + Word(at)], h = table_[at + 2];
        put(b >= h ? static_cast<uint8_t>(b - h) : 1);
      }
      repair();
      if (++plane == 4) {
        plane = 0;
        ++base;
      }
    }
    // Until the new start offset is latched the screen shows the copies
    // through the old one, which in the rise is the copy just drawn.
    Record();
  }

  void Show(uint32_t start) {
    start_ = start;
    Record();
  }
  void Record() {
    Indexed picture(64000);
    for (uint32_t i = 0; i < 64000; ++i) {
      picture[i] = planes_[4 * ((start_ + i / 320 * 80 + i % 320 / 4) & 0xFFFF) + i % 4];
    }
    views_.push_back(std::move(picture));
  }

  std::vector<uint8_t> table_, texture_, background_, planes_;
  uint32_t start_ = 0;
  std::vector<Indexed> views_;
};

// The rotation's 96 pictures: three turns of 32 angles (0, 32 .. 480, then
// -512 .. -32), plain, with the inner disc mirrored, and swirled outside.
// The tables' building takes emulated time: a machine must be current.
inline std::vector<Indexed> RotationPictures(const std::vector<uint8_t>& source) {
  const int32_t* reference = Generate_Mapping_Table(320, 200);
  const int32_t* sincos = Generate_SinCos_Table();
  std::vector<int32_t> table(reference, reference + 128000);
  std::vector<Indexed> pictures;
  for (int turn = 0; turn < 3; ++turn) {
    for (int n = 0; n < 128000 && turn > 0; n += 2) {
      if (table[n + 1] <= 50) {
        if (turn == 1) table[n] = -table[n];
      } else if (turn == 2) {
        table[n + 1] = reference[n];
        table[n] = sincos[2 * (2 * reference[n + 1] + 1000)] >> 9;
      }
    }
    for (int step = 0; step < 32; ++step) {
      const int32_t angle = step < 16 ? 32 * step : -512 + 32 * (step - 16);
      Indexed picture(64000);
      for (uint32_t i = 0; i < 64000; ++i) {
        // Entry k of plane p's group is offset k of that plane: pixel 4k + p.
        const uint32_t entry = i % 4 * 16000 + i / 4;
        const int32_t e = (angle + table[2 * entry] + 1024) & 2047;
        const int32_t row = (sincos[2 * e] * table[2 * entry + 1]) >> 16;
        const int32_t column = (sincos[2 * e + 1] * table[2 * entry + 1]) >> 16;
        picture[i] = source[static_cast<uint16_t>(column + 320 * row + 32160)];
      }
      pictures.push_back(std::move(picture));
    }
  }
  std::free(const_cast<int32_t*>(reference));
  std::free(const_cast<int32_t*>(sincos));
  return pictures;
}

// How displayed frames followed the draws.
struct Walk {
  std::string failure;          // why a frame fits no draw, if one does not
  size_t last = 0;              // the draw the last frame showed
  int torn = 0;                 // rotation frames whose lower rows hold a later draw
  std::vector<size_t> missing;  // rotation pictures never shown
};

// Frames and draws are pictures of one size, rows of row_bytes; the first
// globe_draws draws are the globe's. A picture can repeat (the globe at one
// place twice, a turn's angle 0 again): the walk takes the first not
// before the one shown last.
inline Walk Follow(const std::vector<std::string>& frames, const std::vector<std::string>& draws,
                   size_t globe_draws, size_t row_bytes) {
  Walk walk;
  auto row = [&](const std::string& p, size_t y) {
    return std::string_view(p).substr(row_bytes * y, row_bytes);
  };
  std::unordered_map<std::string_view, std::set<size_t>> draw_of;
  for (size_t d = 0; d < draws.size(); ++d) draw_of[draws[d]].insert(d);
  std::set<size_t> seen;
  for (size_t f = 0; f < frames.size(); ++f) {
    const auto draw = draw_of.find(frames[f]);
    if (draw == draw_of.end()) {
      // The rotation draws a page while the beam may still be showing it:
      // rows the beam reached first show the page's picture, later rows
      // may hold the next one's first planes. Its top rows name the frame.
      if (walk.last + 1 < globe_draws) {
        walk.failure = "globe frame " + std::to_string(f) + " after draw " +
                       std::to_string(walk.last) + " is no whole draw";
        return walk;
      }
      size_t best = walk.last;
      size_t best_rows = 0;
      for (size_t d = std::max(walk.last, globe_draws); d < std::min(draws.size(), walk.last + 4);
           ++d) {
        size_t rows = 0;
        while (rows < 200 && row(frames[f], rows) == row(draws[d], rows)) ++rows;
        if (rows > best_rows) {
          best = d;
          best_rows = rows;
        }
      }
      if (best_rows == 0) {
        walk.failure = "rotation frame " + std::to_string(f) + " after picture " +
                       std::to_string(walk.last - globe_draws) + " is none of the next three";
        return walk;
      }
      ++walk.torn;
      walk.last = best;
      seen.insert(best);
      continue;
    }
    const auto next = draw->second.lower_bound(walk.last);
    if (next == draw->second.end()) {
      walk.failure = "frame " + std::to_string(f) + " goes back from draw " +
                     std::to_string(walk.last) + " to " + std::to_string(*draw->second.begin());
      return walk;
    }
    walk.last = *next;
    seen.insert(walk.last);
  }
  for (size_t d = globe_draws; d < draws.size(); ++d) {
    if (!seen.contains(d)) walk.missing.push_back(d - globe_draws);
  }
  return walk;
}

}  // namespace draw_chain
