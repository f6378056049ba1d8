#include "host/trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

namespace host {

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

uint64_t rotl(uint64_t v, int bits) {
  return v << bits | v >> (64 - bits);
}

// The hash's words are little-endian whatever the machine's order.
uint64_t read64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

uint64_t read32(const uint8_t* p) {
  return static_cast<uint64_t>(p[0]) | static_cast<uint64_t>(p[1]) << 8 |
         static_cast<uint64_t>(p[2]) << 16 | static_cast<uint64_t>(p[3]) << 24;
}

uint64_t mix(uint64_t acc, uint64_t input) {
  return rotl(acc + input * kPrime2, 31) * kPrime1;
}

uint64_t merge(uint64_t hash, uint64_t lane) {
  return (hash ^ mix(0, lane)) * kPrime1 + kPrime4;
}

}  // namespace

uint64_t xxh64(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* const end = data + size;
  uint64_t hash;
  if (size >= 32) {
    // Four lanes with no dependence on one another, so that a frame's
    // pixels go through several multipliers at once.
    uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    for (; end - p >= 32; p += 32) {
      for (int i = 0; i < 4; ++i) lanes[i] = mix(lanes[i], read64(p + 8 * i));
    }
    hash = rotl(lanes[0], 1) + rotl(lanes[1], 7) + rotl(lanes[2], 12) + rotl(lanes[3], 18);
    for (const uint64_t lane : lanes) hash = merge(hash, lane);
  } else {
    hash = kPrime5;
  }
  hash += size;
  for (; end - p >= 8; p += 8) hash = rotl(hash ^ mix(0, read64(p)), 27) * kPrime1 + kPrime4;
  if (end - p >= 4) {
    hash = rotl(hash ^ read32(p) * kPrime1, 23) * kPrime2 + kPrime3;
    p += 4;
  }
  for (; p < end; ++p) hash = rotl(hash ^ *p * kPrime5, 11) * kPrime1;
  hash ^= hash >> 33;
  hash *= kPrime2;
  hash ^= hash >> 29;
  hash *= kPrime3;
  return hash ^ hash >> 32;
}

std::unique_ptr<TracePresenter> TracePresenter::open(std::unique_ptr<Presenter> shown,
                                                     const std::string& path, std::string& error) {
  File file(std::fopen(path.c_str(), "w"));
  if (!file) {
    error = "cannot write the trace " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<TracePresenter>(
      new TracePresenter(std::move(shown), std::move(file), path));
}

void TracePresenter::attach(pc::Machine& machine) {
  machine_ = &machine;
  shown_->attach(machine);
}

void TracePresenter::frame(const pc::Frame& frame) {
  // The start address this frame was scanned from was latched at the
  // retrace before it; the line compare is read as it stands.
  pc::Vga& vga = machine_->vga();
  check(std::fprintf(
      file_.get(),
      "F %" PRIu64 " %" PRId64 " %d %u %u %016" PRIx64 " %016" PRIx64 " %" PRIu64 " %016" PRIx64
      "\n",
      frame.number, static_cast<int64_t>(frame.time), frame.text ? 1 : 0,
      static_cast<unsigned>(vga.latched_start()), static_cast<unsigned>(vga.line_compare()),
      xxh64(frame.pixels.data(), frame.pixels.size()), xxh64(frame.dac.data(), frame.dac.size()),
      static_cast<uint64_t>(sound_.size()), xxh64(sound_.data(), sound_.size())));
  sound_.clear();
  shown_->frame(frame);
}

void TracePresenter::audio(const pc::AudioBlock& block) {
  sound_.insert(sound_.end(), block.data.begin(), block.data.end());
  shown_->audio(block);
}

void TracePresenter::check(int written) {
  if (written < 0 && write_error_ == 0) write_error_ = errno != 0 ? errno : EIO;
}

void TracePresenter::console(std::string_view text) {
  check(std::fputs("C ", file_.get()));
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      std::fputs("\\\\", file_.get());
    } else if (byte == '\n') {
      std::fputs("\\n", file_.get());
    } else if (byte < 0x20 || byte == 0x7F) {
      std::fprintf(file_.get(), "\\x%02X", byte);
    } else {
      std::fputc(byte, file_.get());
    }
  }
  check(std::fputc('\n', file_.get()));
  shown_->console(text);
}

int TracePresenter::finish(int status) {
  const int shown = shown_->finish(status);
  check(std::fprintf(file_.get(), "A %zu %016" PRIx64 "\nS %d\n", sound_.size(),
                     xxh64(sound_.data(), sound_.size()), shown));
  check(std::fflush(file_.get()) == 0 && !std::ferror(file_.get()) ? 0 : -1);
  if (std::fclose(file_.release()) != 0) check(-1);
  if (write_error_ == 0) return shown;
  std::fprintf(stderr, "tavimor: cannot write the trace %s: %s\n", path_.c_str(),
               std::strerror(write_error_));
  return shown == 0 ? kOutputFailed : shown;
}

}  // namespace host
