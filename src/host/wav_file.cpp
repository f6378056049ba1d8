/*
 * Streams samples to disk behind a 44-byte header written twice: first with a data size of zero to
 * hold its place, then over itself at close, when the size is known. One running byte count feeds
 * the header's sizes, the limit check and the final file length. A failed write or a reached limit
 * stops further appends, but of the two only the failure makes close return false.
 */
#include "host/wav_file.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The limit is cut to whole frames: with 4-byte frames, 10 becomes 8. frame_bytes() reads format_,
// so format_ must stay declared before max_data_bytes_.
WavFile::WavFile(const std::string& path, Format format, uint64_t max_data_bytes)
    : file_(open_for_writing(path)),
      format_(format),
      max_data_bytes_(max_data_bytes - max_data_bytes % frame_bytes()) {
  if (file_) write_header();
}

std::array<uint8_t, kHeaderBytes> WavFile::header() const {
  std::array<uint8_t, kHeaderBytes> header{'R', 'I', 'F', 'F', 0,   0,  0, 0, 'W', 'A', 'V',
                                           'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,   1,   0};
  // The RIFF size leaves out the 8 bytes of its own tag and size field: 44 - 8 = 36.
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
  return header;
}

void WavFile::write_header() {
  const std::array<uint8_t, kHeaderBytes> bytes = header();
  good_ = std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) == bytes.size();
}

void WavFile::append(std::span<const uint8_t> bytes) {
  if (!good() || full_) return;
  // The count never passes the limit, so this cannot wrap. An exact fit leaves full_ false until
  // more bytes come.
  if (bytes.size() > max_data_bytes_ - data_bytes_) {
    bytes = bytes.first(max_data_bytes_ - data_bytes_);
    full_ = true;
  }
  good_ = std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) == bytes.size();
  if (good_) data_bytes_ += bytes.size();
}

void WavFile::append_silence(uint64_t frames) {
  // Unsigned 8-bit samples rest at 0x80, signed 16-bit ones at 0.
  const std::vector<uint8_t> silence(frames * frame_bytes(), format_.bits == 8 ? 0x80 : 0x00);
  append(silence);
}

bool WavFile::close() {
  if (!file_) return false;
  const int fd = fileno(file_.get());
  const bool flushed = std::fflush(file_.get()) == 0;
  // On a full disk a write can fail after fwrite took its bytes: the header
  // counts only whole sample frames that reached the file, and nothing
  // after them stays.
  struct stat info {};
  if (fstat(fd, &info) != 0) return false;
  // A file shorter than its header counts as no data.
  const uint64_t on_disk = static_cast<uint64_t>(std::max<off_t>(info.st_size - kHeaderBytes, 0));
  if (on_disk < data_bytes_) data_bytes_ = on_disk - on_disk % frame_bytes();
  // Bytes left by a failed flush are dropped, or fclose could write them after the truncation.
  __fpurge(file_.get());
  const std::array<uint8_t, kHeaderBytes> bytes = header();
  const bool ended = ftruncate(fd, static_cast<off_t>(kHeaderBytes + data_bytes_)) == 0 &&
                     pwrite(fd, bytes.data(), bytes.size(), 0) == kHeaderBytes;
  // Releasing the handle makes a second close, such as the destructor's, return at once.
  const bool closed = std::fclose(file_.release()) == 0;
  return good_ && flushed && ended && closed;
}

}  // namespace host
