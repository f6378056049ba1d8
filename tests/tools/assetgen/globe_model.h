#pragma once

// The globe section's drawing on plain pictures: each copy of the
// background is a 320x400 array, and the two phases move the globe as the
// section does, with the waits' results given as a sequence.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace globe_model {

constexpr int kWidth = 320;
constexpr int kCopyRows = 400;

struct Record {
  uint16_t first_row = 0;
  uint16_t margin = 0;
  struct Texel {
    uint16_t offset;
    uint8_t shade;
  };
  std::vector<Texel> texels;
};

inline uint16_t get16(const std::vector<uint8_t>& bytes, size_t at) {
  if (at + 2 > bytes.size()) throw std::out_of_range("globe table ends inside a record");
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The records in file order; `end` receives the bytes they take.
inline std::vector<Record> parse_table(const std::vector<uint8_t>& bytes, int columns,
                                       size_t* end) {
  std::vector<Record> records(columns);
  size_t at = 0;
  for (Record& r : records) {
    r.first_row = get16(bytes, at);
    r.margin = get16(bytes, at + 2);
    const uint16_t count = get16(bytes, at + 4);
    at += 6;
    for (int i = 0; i < count; ++i, at += 3) {
      const uint16_t offset = get16(bytes, at);
      if (at + 3 > bytes.size()) throw std::out_of_range("globe table ends inside a texel");
      r.texels.push_back({offset, bytes[at + 2]});
    }
  }
  *end = at;
  return records;
}

struct Scene {
  const std::vector<Record>& records;
  const std::vector<uint8_t>& texture;     // 64000 bytes
  const std::vector<uint8_t>& background;  // 320x400
};

inline uint8_t shaded(const Scene& scene, int base, const Record::Texel& t) {
  const uint8_t b = scene.texture.at(static_cast<size_t>(base) + t.offset);
  return b >= t.shade ? static_cast<uint8_t>(b - t.shade) : 1;
}

inline uint8_t& pixel(std::vector<uint8_t>& copy, int x, int y) {
  if (x < 0 || x >= kWidth || y < 0 || y >= kCopyRows)
    throw std::out_of_range("globe off the copy");
  return copy[static_cast<size_t>(y) * kWidth + x];
}

// One draw as the section makes it: margin, globe pixels, margin, column
// by column.
inline void draw_globe(const Scene& scene, std::vector<uint8_t>& copy, int base, int gx, int gy) {
  for (size_t c = 0; c < scene.records.size(); ++c) {
    const Record& r = scene.records[c];
    const int x = gx + static_cast<int>(c);
    int y = gy + r.first_row;
    auto restore = [&] {
      for (int i = 0; i < r.margin; ++i, ++y) {
        pixel(copy, x, y) = scene.background.at(static_cast<size_t>(y) * kWidth + x);
      }
    };
    restore();
    for (const Record::Texel& t : r.texels) pixel(copy, x, y++) = shaded(scene, base, t);
    restore();
  }
}

// What a copy should hold: the background with only the globe's own pixels
// on it.
inline std::vector<uint8_t> expected_copy(const Scene& scene, int base, int gx, int gy) {
  std::vector<uint8_t> copy = scene.background;
  for (size_t c = 0; c < scene.records.size(); ++c) {
    const Record& r = scene.records[c];
    int y = gy + r.first_row + r.margin;
    for (const Record::Texel& t : r.texels) {
      pixel(copy, gx + static_cast<int>(c), y++) = shaded(scene, base, t);
    }
  }
  return copy;
}

struct Draw {
  int copy;  // 0: copy 1, 1: copy 2
  int base;  // TextureBase - Picture
  int x, y;
};

// Both phases; `wait` gives each Finished_Current_Frame result, `drawn`
// sees the copy after every draw into it.
inline void run_section(
    const Scene& scene, const std::function<int()>& wait,
    const std::function<void(const Draw&, const std::vector<uint8_t>&)>& drawn) {
  std::vector<uint8_t> copies[2] = {scene.background, scene.background};
  int speed = wait();
  int16_t gx = 0, gy = 60, max_y = 290;
  int base = 0;
  auto draw = [&](int copy) {
    draw_globe(scene, copies[copy], base, gx, gy);
    drawn({copy, base, gx, gy}, copies[copy]);
  };
  for (int32_t counter = 398;;) {
    draw(0);
    int s = speed = wait();
    counter -= s;
    gy = static_cast<int16_t>(gy + s);
    if (gy > max_y) gy = max_y;
    base += 2;
    draw(1);
    --max_y;
    s = speed = wait();
    gy = static_cast<int16_t>(gy + s);
    if (gy > max_y) {
      gy = max_y;
      gx = static_cast<int16_t>(gx + s);
    }
    counter -= s;
    if (counter < 0) break;
  }
  for (int32_t counter = 31;;) {
    int s = speed;
    gx = static_cast<int16_t>(gx - s);
    gy = static_cast<int16_t>(gy - 2 * s);
    base += 2;
    draw(1);
    s = speed = wait();
    gy = static_cast<int16_t>(gy - s);
    counter -= s;
    if (counter <= 0) break;
    base += 2;
    draw(0);
    s = speed = wait();
    counter -= s;
    if (counter < 0) break;
  }
}

}  // namespace globe_model
