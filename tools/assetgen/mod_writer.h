#pragma once

// A tracker song as the MOD format lays it out, and its writer.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct ModSample {
  std::string name;
  std::vector<int8_t> data;  // an even number of bytes
  uint8_t volume = 64;
  // In bytes, both even; a loop length of 0 plays the sample once.
  uint32_t loop_start = 0;
  uint32_t loop_length = 0;
};

struct ModCell {
  uint8_t sample = 0;   // 0: none
  uint16_t period = 0;  // 0: none
  uint8_t effect = 0;
  uint8_t parameter = 0;
};

constexpr int kRows = 64;

struct ModPattern {
  explicit ModPattern(int channels)
      : cells(static_cast<size_t>(kRows * channels)), width(channels) {}
  ModCell& at(int row, int channel) { return cells.at(static_cast<size_t>(row * width + channel)); }
  std::vector<ModCell> cells;
  int width;
};

struct ModFile {
  std::string name;
  int channels = 8;                     // 4, 6 or 8
  std::array<ModSample, 31> samples{};  // sample n is element n - 1
  std::vector<uint8_t> orders;
  // The position a player that honours the restart byte goes back to after
  // the last one.
  uint8_t restart = 0;
  std::vector<ModPattern> patterns;
};

// The file's bytes. Throws std::invalid_argument for what the format
// cannot hold.
std::vector<uint8_t> write_mod(const ModFile& mod);

}  // namespace assetgen
