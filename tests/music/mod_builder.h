#pragma once

// Writes small MOD files for the tests, byte by byte as the format lays
// them out, so that every test's fixture is visible in the test itself.

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace music_test {

struct Instrument {
  std::string name;
  std::vector<int8_t> data;  // an odd size is padded to whole words
  uint8_t fine_tune = 0;
  uint8_t volume = 64;
  uint16_t loop_start_words = 0;
  uint16_t loop_length_words = 1;  // 1: no loop, as trackers write it
};

struct Cell {
  int sample = 0, period = 0, effect = 0, parameter = 0;
};

class ModBuilder {
 public:
  explicit ModBuilder(std::string tag = "M.K.", int channels = 4)
      : tag_(std::move(tag)), channels_(channels) {}

  std::string name;
  std::array<Instrument, 31> instruments;
  uint8_t length = 1;
  uint8_t byte_951 = 0;
  std::array<uint8_t, 128> orders{};

  ModBuilder& cell(int pattern, int row, int channel, Cell c) {
    if (patterns_.size() <= static_cast<size_t>(pattern))
      patterns_.resize(pattern + 1, blank_pattern());
    uint8_t* b = &patterns_[pattern][(row * channels_ + channel) * 4];
    b[0] = static_cast<uint8_t>((c.sample & 0xF0) | (c.period >> 8 & 0x0F));
    b[1] = static_cast<uint8_t>(c.period);
    b[2] = static_cast<uint8_t>((c.sample & 0x0F) << 4 | (c.effect & 0x0F));
    b[3] = static_cast<uint8_t>(c.parameter);
    return *this;
  }
  // Raw cell bytes as they stand in the file.
  ModBuilder& raw_cell(int pattern, int row, int channel, std::array<uint8_t, 4> bytes) {
    cell(pattern, row, channel, {});
    std::copy(bytes.begin(), bytes.end(), &patterns_[pattern][(row * channels_ + channel) * 4]);
    return *this;
  }

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    put_text(out, name, 20);
    for (const Instrument& i : instruments) {
      put_text(out, i.name, 22);
      put_word(out, static_cast<uint16_t>((i.data.size() + 1) / 2));
      out.push_back(i.fine_tune);
      out.push_back(i.volume);
      put_word(out, i.loop_start_words);
      put_word(out, i.loop_length_words);
    }
    out.push_back(length);
    out.push_back(byte_951);
    out.insert(out.end(), orders.begin(), orders.end());
    out.insert(out.end(), tag_.begin(), tag_.end());
    int count = 0;
    for (uint8_t o : orders) count = std::max(count, o + 1);
    for (int p = 0; p < count; ++p) {
      const std::vector<uint8_t> blank = blank_pattern();
      const std::vector<uint8_t>& pattern =
          static_cast<size_t>(p) < patterns_.size() ? patterns_[p] : blank;
      out.insert(out.end(), pattern.begin(), pattern.end());
    }
    for (const Instrument& i : instruments) {
      out.insert(out.end(), i.data.begin(), i.data.end());
      if (i.data.size() % 2) out.push_back(0);
    }
    return out;
  }

  // Writes the file into the temporary directory; returns its path.
  // Writes the file at path (a test's own directory) and returns the path.
  std::string write(const std::string& path) const { return write_bytes(path, bytes()); }

  static std::string write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }

 private:
  std::vector<uint8_t> blank_pattern() const { return std::vector<uint8_t>(channels_ * 256, 0); }
  static void put_text(std::vector<uint8_t>& out, const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i)
      out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
  static void put_word(std::vector<uint8_t>& out, uint16_t word) {
    out.push_back(static_cast<uint8_t>(word >> 8));
    out.push_back(static_cast<uint8_t>(word));
  }

  std::string tag_;
  int channels_;
  std::vector<std::vector<uint8_t>> patterns_;
};

// A sample whose byte i is value(i).
template <typename F>
std::vector<int8_t> make_sample(size_t size, F value) {
  std::vector<int8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<int8_t>(value(i));
  return data;
}

}  // namespace music_test
