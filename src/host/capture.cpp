#include "host/capture.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/png_file.h"

namespace host {

namespace {

// Gaps shorter than this are the rounding of a card's rate to a whole number
// of samples per second, not a pause in the sound.
constexpr uint32_t kGapToleranceDivisor = 50;  // 20 ms

std::string frame_name(uint64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%06" PRIu64 ".png", number);
  return name;
}

}  // namespace

std::unique_ptr<CapturePresenter> CapturePresenter::open(std::unique_ptr<Presenter> shown,
                                                         const std::string& directory,
                                                         int64_t every, std::string& error) {
  std::error_code code;
  std::filesystem::create_directories(directory, code);
  if (code) {
    error = "cannot make the capture directory " + directory + ": " + code.message();
    return nullptr;
  }
  return std::unique_ptr<CapturePresenter>(
      new CapturePresenter(std::move(shown), directory, every));
}

void CapturePresenter::frame(const pc::Frame& frame) {
  if (!frames_failed_ && frame.number % static_cast<uint64_t>(every_) == 0) {
    const std::string path = directory_ + "/" + frame_name(frame.number);
    if (!write_png(path, frame)) {
      report_failure(path);
      frames_failed_ = true;
    }
  }
  shown_->frame(frame);
}

void CapturePresenter::audio(const pc::AudioBlock& block) {
  if (!audio_failed_) write_audio(block);
  shown_->audio(block);
}

void CapturePresenter::write_audio(const pc::AudioBlock& block) {
  const WavFile::Format format{block.rate, block.bits, block.channels};
  if (!wav_) wav_.emplace(directory_ + "/audio.wav", format);
  if (wav_->format() != format) {
    ++other_format_blocks_;
    return;
  }
  const uint64_t due = static_cast<uint64_t>(pc::clock_edges_by(block.start, format.rate));
  if (due > wav_->frames() + format.rate / kGapToleranceDivisor) {
    wav_->append_silence(due - wav_->frames());
  }
  wav_->append(block.data);
  if (!wav_->good()) {
    report_failure(directory_ + "/audio.wav");
    audio_failed_ = true;
  }
}

void CapturePresenter::report_failure(const std::string& path) {
  std::fprintf(stderr, "tavimor: capture: cannot write %s: %s; no more of it is captured\n",
               path.c_str(), std::strerror(errno));
}

void CapturePresenter::finish(int status) {
  if (wav_ && !wav_->close() && !audio_failed_) report_failure(directory_ + "/audio.wav");
  if (other_format_blocks_ > 0) {
    std::fprintf(stderr,
                 "tavimor: capture: %" PRIu64
                 " sound blocks in another format than the first were left out of audio.wav\n",
                 other_format_blocks_);
  }
  shown_->finish(status);
}

}  // namespace host
