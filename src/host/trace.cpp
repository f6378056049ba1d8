#include "host/trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

namespace host {

uint64_t fnv1a(uint64_t hash, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    hash ^= data[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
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
  start_sound();
  shown_->attach(machine);
}

void TracePresenter::start_sound() {
  sound_bytes_ = 0;
  sound_hash_ = kFnvBasis;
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
      fnv1a(kFnvBasis, frame.pixels.data(), frame.pixels.size()),
      fnv1a(kFnvBasis, frame.dac.data(), frame.dac.size()), sound_bytes_, sound_hash_));
  start_sound();
  shown_->frame(frame);
}

void TracePresenter::audio(const pc::AudioBlock& block) {
  sound_bytes_ += block.data.size();
  sound_hash_ = fnv1a(sound_hash_, block.data.data(), block.data.size());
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
  check(std::fprintf(file_.get(), "A %" PRIu64 " %016" PRIx64 "\nS %d\n", sound_bytes_, sound_hash_,
                     shown));
  check(std::fflush(file_.get()) == 0 && !std::ferror(file_.get()) ? 0 : -1);
  if (std::fclose(file_.release()) != 0) check(-1);
  if (write_error_ == 0) return shown;
  std::fprintf(stderr, "tavimor: cannot write the trace %s: %s\n", path_.c_str(),
               std::strerror(write_error_));
  return shown == 0 ? kOutputFailed : shown;
}

}  // namespace host
