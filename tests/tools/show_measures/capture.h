#pragma once

// A headless capture of the show read back: every frame's colour indices
// and palette, the WAV's samples, and the data set's pictures decoded by a
// reader of our own (not the program's loader).

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace show_measures {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
inline constexpr size_t kPixels = kWidth * kHeight;
// The VGA's frame rate, 25175000 / (800 * 449).
inline constexpr double kFrameRate = 25175000.0 / 359200.0;

struct Frame {
  int number = 0;
  std::vector<uint8_t> pixels;   // kPixels colour indices
  std::vector<uint8_t> palette;  // 768 bytes, 8 bits a component
  double time() const { return number / kFrameRate; }
};

// An 8-bit indexed PNG as the capture writes it; false when it is not one.
inline bool read_indexed_png(const std::string& path, Frame& frame) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_image_width(png, info) == kWidth && png_get_image_height(png, info) == kHeight &&
        png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
        png_get_bit_depth(png, info) == 8 && png_get_PLTE(png, info, &colours, &count) != 0) {
      png_bytepp rows = png_get_rows(png, info);
      frame.pixels.resize(kPixels);
      for (int y = 0; y < kHeight; ++y)
        std::copy(rows[y], rows[y] + kWidth, frame.pixels.begin() + y * kWidth);
      frame.palette.assign(768, 0);
      for (int i = 0; i < count && i < 256; ++i) {
        frame.palette[3 * i] = colours[i].red;
        frame.palette[3 * i + 1] = colours[i].green;
        frame.palette[3 * i + 2] = colours[i].blue;
      }
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

// The frames of a capture directory in the order shown.
inline std::vector<Frame> read_frames(const std::filesystem::path& dir) {
  std::vector<int> numbers;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("frame_", 0) == 0) numbers.push_back(std::stoi(name.substr(6)));
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<Frame> frames(numbers.size());
  // Decoding is most of the time: four readers, each every fourth frame.
  constexpr size_t kReaders = 4;
  std::vector<std::thread> readers;
  for (size_t r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      for (size_t i = r; i < numbers.size(); i += kReaders) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", numbers[i]);
        frames[i].number = numbers[i];
        if (!read_indexed_png((dir / name).string(), frames[i])) frames[i].pixels.clear();
      }
    });
  }
  for (std::thread& t : readers) t.join();
  return frames;
}

struct Wav {
  double rate = 0;
  std::vector<uint8_t> samples;  // 8-bit unsigned mono
};

// The capture's sound: 8-bit mono PCM, sample 0 at virtual time 0.
inline Wav read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  Wav wav;
  auto word = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8; };
  auto dword = [&](size_t at) { return static_cast<uint32_t>(word(at) | word(at + 2) << 16); };
  if (bytes.size() < 44 || word(20) != 1 || word(22) != 1 || word(34) != 8) return wav;
  wav.rate = dword(24);
  // The chunks after the format: the first "data" one holds the sound.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = dword(at + 4);
    if (std::string(bytes.begin() + at, bytes.begin() + at + 4) == "data") {
      const size_t end = std::min(bytes.size(), at + 8 + size);
      wav.samples.assign(bytes.begin() + at + 8, bytes.begin() + end);
      break;
    }
    at += 8 + size + (size & 1);
  }
  return wav;
}

// The pixels of an 8-bit run-length PCX file, row after row; empty when it
// is not one.
inline std::vector<uint8_t> read_pcx(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.size() < 128 + 769 || bytes[0] != 0x0A || bytes[2] != 1 || bytes[3] != 8) return {};
  const int width = (bytes[8] | bytes[9] << 8) - (bytes[4] | bytes[5] << 8) + 1;
  const int height = (bytes[10] | bytes[11] << 8) - (bytes[6] | bytes[7] << 8) + 1;
  const int line = bytes[66] | bytes[67] << 8;
  std::vector<uint8_t> pixels;
  pixels.reserve(static_cast<size_t>(width) * height);
  size_t at = 128;
  for (int y = 0; y < height; ++y) {
    std::vector<uint8_t> row;
    while (static_cast<int>(row.size()) < line && at < bytes.size()) {
      const uint8_t b = bytes[at++];
      if (b >= 0xC0 && at < bytes.size()) {
        row.insert(row.end(), b & 0x3F, bytes[at++]);
      } else {
        row.push_back(b);
      }
    }
    if (static_cast<int>(row.size()) < width) return {};
    pixels.insert(pixels.end(), row.begin(), row.begin() + width);
  }
  return pixels;
}

}  // namespace show_measures
