#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "host/file.h"

namespace host {

// A PCM WAV file written as samples come, its sizes filled in on close.
class WavFile {
 public:
  struct Format {
    uint32_t rate = 0;
    uint8_t bits = 8;  // 8: unsigned; 16: signed little-endian
    uint8_t channels = 1;
    bool operator==(const Format&) const = default;
  };

  // The format's sizes are 32-bit: the data may not pass 4 GiB less the
  // header's 36 counted bytes.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

  WavFile(const std::string& path, Format format, uint64_t max_data_bytes = kMaxDataBytes);
  ~WavFile() { close(); }
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  // False once anything failed to be written.
  bool good() const { return file_ != nullptr && good_; }
  const Format& format() const { return format_; }
  // The data reached the format's limit: what comes after is left out.
  bool full() const { return full_; }
  // Whole sample frames (one sample per channel) written so far.
  uint64_t frames() const { return data_bytes_ / frame_bytes(); }

  void append(std::span<const uint8_t> bytes);
  void append_silence(uint64_t frames);
  // Writes the sizes; true when the whole file was written.
  bool close();

 private:
  uint32_t frame_bytes() const { return format_.channels * format_.bits / 8u; }
  std::array<uint8_t, 44> header() const;
  void write_header();

  File file_;
  Format format_;
  uint64_t max_data_bytes_;
  uint64_t data_bytes_ = 0;
  bool good_ = true;
  bool full_ = false;
};

}  // namespace host
