/*
 * Records frames and sound on their way to the presenter in shown_, which still gets each one
 * after recording has stopped. open() prepares the directory first, because the later writes count
 * on it being there. Frames are handed to pngs_, whose failures come to light at a later frame or
 * at the end, while sound goes straight into wav_. Each half gives up separately through its own
 * flag, and finish() settles both before it picks the exit status.
 */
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

// What an earlier run of ours left in a capture directory.
bool earlier_capture(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  // The .part files are pictures that write_png had begun but not yet renamed.
  return name == "audio.wav" || (name.rfind("frame_", 0) == 0 &&
                                 (file.extension() == ".png" || file.extension() == ".part"));
}

// Six digits are a minimum: 42 gives frame_000042.png and 1234567 gives frame_1234567.png. Even a
// 20-digit number fits, at 31 bytes with its terminator.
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
  // A directory that already exists passes the step above even when it is read-only, so a file is
  // created here to find that out before anything is recorded.
  const std::string probe = directory + "/.tavimor_probe";
  if (std::FILE* file = std::fopen(probe.c_str(), "wb")) {
    std::fclose(file);
    std::remove(probe.c_str());
  } else {
    error = "cannot write in the capture directory " + directory + ": " + std::strerror(errno);
    return nullptr;
  }
  // An earlier run's frames beside this run's would mix the two: ours go,
  // anything else in the directory stays.
  int removed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory, code)) {
    if (entry.is_regular_file() && earlier_capture(entry.path()) &&
        std::filesystem::remove(entry.path(), code)) {
      ++removed;
    }
  }
  if (removed > 0) {
    std::fprintf(stderr, "tavimor: capture: removed %d files of an earlier capture from %s\n",
                 removed, directory.c_str());
  }
  return std::unique_ptr<CapturePresenter>(
      new CapturePresenter(std::move(shown), directory, every));
}

void CapturePresenter::frame(const pc::Frame& frame) {
  if (!frames_failed_ && pngs_.failed()) end_frames();
  // With every_ at 3, frames 0, 3 and 6 are kept. It is a divisor here, so it must not be zero.
  if (!frames_failed_ && frame.number % static_cast<uint64_t>(every_) == 0) {
    pngs_.write(directory_ + "/" + frame_name(frame.number), frame);
  }
  shown_->frame(frame);
}

void CapturePresenter::end_frames() {
  const std::string failure = pngs_.finish();
  if (failure.empty()) return;
  std::fprintf(stderr, "tavimor: capture: cannot write %s; no more of it is captured\n",
               failure.c_str());
  // Keeps the message from appearing twice, and frame() from queueing more.
  frames_failed_ = true;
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
  // The place is counted from time 0 and not from the previous block, so small shortfalls add up
  // until they pass the tolerance and are filled together. At 44100 Hz the tolerance is 882
  // samples: 500 missing are let be, 1000 are padded with 1000 of silence.
  const uint64_t due = static_cast<uint64_t>(pc::clock_edges_by(block.start, format.rate));
  if (due > wav_->frames() + format.rate / kGapToleranceDivisor) {
    wav_->append_silence(due - wav_->frames());
  }
  wav_->append(block.data);
  if (!wav_->good()) {
    report_failure(directory_ + "/audio.wav");
    audio_failed_ = true;
  } else if (wav_->full()) {
    std::fprintf(stderr,
                 "tavimor: capture: audio.wav reached the WAV format's 4 GiB limit; the rest of "
                 "the sound is not captured\n");
    audio_failed_ = true;
    // Set beside audio_failed_, which stops the writing, so that finish() can tell a full file
    // from a failed one.
    audio_full_ = true;
  }
}

void CapturePresenter::report_failure(const std::string& path) {
  std::fprintf(stderr, "tavimor: capture: cannot write %s: %s; no more of it is captured\n",
               path.c_str(), std::strerror(errno));
}

int CapturePresenter::finish(int status) {
  if (!frames_failed_) end_frames();
  // The flag is tested last, so that the file is closed even when its capture ended early.
  if (wav_ && !wav_->close() && !audio_failed_) {
    report_failure(directory_ + "/audio.wav");
    audio_failed_ = true;
  }
  if (other_format_blocks_ > 0) {
    std::fprintf(stderr,
                 "tavimor: capture: %" PRIu64
                 " sound blocks in another format than the first were left out of audio.wav\n",
                 other_format_blocks_);
  }
  const bool failed = frames_failed_ || (audio_failed_ && !audio_full_);
  const int shown = shown_->finish(status);
  // The other presenter's own failure wins: kOutputFailed replaces only a status of 0.
  return failed && shown == 0 ? kOutputFailed : shown;
}

}  // namespace host
