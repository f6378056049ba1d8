#include "host/wav_file.h"

#include <array>
#include <vector>

namespace host {

namespace {

constexpr long kHeaderBytes = 44;

void put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
void put32(uint8_t* at, uint32_t value) {
  put16(at, value);
  put16(at + 2, value >> 16);
}

}  // namespace

WavFile::WavFile(const std::string& path, Format format)
    : file_(open_for_writing(path)), format_(format) {
  if (file_) write_header();
}

void WavFile::write_header() {
  std::array<uint8_t, kHeaderBytes> header{'R', 'I', 'F', 'F', 0,   0,  0, 0, 'W', 'A', 'V',
                                           'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,   1,   0};
  put32(&header[4], static_cast<uint32_t>(36 + data_bytes_));
  put16(&header[22], format_.channels);
  put32(&header[24], format_.rate);
  put32(&header[28], format_.rate * frame_bytes());
  put16(&header[32], frame_bytes());
  put16(&header[34], format_.bits);
  header[36] = 'd';
  header[37] = 'a';
  header[38] = 't';
  header[39] = 'a';
  put32(&header[40], static_cast<uint32_t>(data_bytes_));
  good_ = std::fseek(file_.get(), 0, SEEK_SET) == 0 &&
          std::fwrite(header.data(), 1, header.size(), file_.get()) == header.size() &&
          std::fseek(file_.get(), 0, SEEK_END) == 0 && good_;
}

void WavFile::append(std::span<const uint8_t> bytes) {
  if (!good()) return;
  good_ = std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) == bytes.size();
  data_bytes_ += bytes.size();
}

void WavFile::append_silence(uint64_t frames) {
  // Unsigned 8-bit samples rest at 0x80, signed 16-bit ones at 0.
  const std::vector<uint8_t> silence(frames * frame_bytes(), format_.bits == 8 ? 0x80 : 0x00);
  append(silence);
}

bool WavFile::close() {
  if (!file_) return false;
  write_header();
  const bool closed = std::fclose(file_.release()) == 0;
  return closed && good_;
}

}  // namespace host
