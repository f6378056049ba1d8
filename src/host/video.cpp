#include "host/video.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/settings.h"
#include "pc/vga.h"

namespace host {

namespace {

// A card hands over what it played in runs of up to 512 samples, 131 ms
// at its slowest rate: older than this, no sound will come. Until then a
// stretch without sound may still get some, and is not written; beyond
// it, silence is, so that the encoder, which needs both streams to go on,
// gets sound while no card plays.
constexpr pc::Time kSoundLate = 150 * pc::kMillisecond;
constexpr auto kTerminalProgressEvery = std::chrono::milliseconds(250);
// Into a log file, a line every so much virtual time is enough.
constexpr pc::Time kLoggedProgressEvery = 10 * pc::kSecond;

// A new, empty file beside `file` (same directory, so that renaming it is
// atomic), hidden, with the extension kept: its path, or empty.
std::string make_temporary(const std::string& file, std::string& error) {
  const std::filesystem::path path(file);
  const std::string extension = path.extension().string();
  std::filesystem::path directory = path.parent_path();
  if (directory.empty()) directory = ".";
  std::string hidden = path.stem().string();
  hidden.insert(0, 1, '.');
  hidden += ".XXXXXX";
  hidden += extension;
  std::string name = (directory / hidden).string();
  const int fd = ::mkstemps(name.data(), static_cast<int>(extension.size()));
  if (fd < 0) {
    error = "cannot make a file beside " + file + ": " + std::strerror(errno);
    return {};
  }
  // mkstemps makes it private; the video gets the mode any new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  return name;
}

std::vector<std::string> ffmpeg_arguments(std::string_view container, const std::string& output) {
  const std::string size = std::to_string(pc::kFrameWidth * VideoPresenter::kScale) + "x" +
                           std::to_string(kAspectHeight * VideoPresenter::kScale);
  const std::string rate =
      std::to_string(pc::Vga::kDotHz) + "/" + std::to_string(pc::Vga::kDotsPerFrame);
  std::vector<std::string> arguments = {
      "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
      // picture
      "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size, "-framerate", rate, "-i",
      "pipe:0",
      // sound; told everything, the encoder need not read seconds of it
      // before it starts, which would be seconds of picture waiting here
      "-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar",
      std::to_string(TimedPcm::kRate), "-ac", std::to_string(TimedPcm::kChannels), "-i",
      "pipe:" + std::to_string(Encoder::kSoundDescriptor),
      // out
      "-map", "0:v:0", "-map", "1:a:0", "-c:v", "libx264", "-preset", "veryfast", "-crf", "18",
      "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k"};
  if (container == "mp4") {
    arguments.insert(arguments.end(), {"-movflags", "+faststart"});
  }
  // The file: protocol takes the name as a path, whatever it begins with
  // ('-', a protocol name and colon).
  arguments.insert(arguments.end(), {"-f", std::string(container), "file:" + output});
  return arguments;
}

volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int) {
  interrupted = 1;
}

}  // namespace

std::unique_ptr<VideoPresenter> VideoPresenter::open(const std::string& file, bool stats,
                                                     std::string& error) {
  const std::optional<std::string_view> container = video_container(file);
  if (!container) {
    error = "cannot record into " + file + ": expected a name ending in .mp4 or .mkv";
    return nullptr;
  }
  std::string temporary = make_temporary(file, error);
  if (temporary.empty()) return nullptr;
  std::unique_ptr<Encoder> encoder = Encoder::start(ffmpeg_arguments(*container, temporary), error);
  if (!encoder) {
    std::remove(temporary.c_str());
    error = "cannot record the video: " + error + " (Debian package ffmpeg)";
    return nullptr;
  }
  // Interrupted, the run ends at its next frame and leaves no file behind.
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return std::unique_ptr<VideoPresenter>(
      new VideoPresenter(stats, file, std::move(temporary), std::move(encoder)));
}

VideoPresenter::~VideoPresenter() {
  if (!temporary_.empty()) {
    encoder_.reset();
    std::remove(temporary_.c_str());
  }
}

void VideoPresenter::attach(pc::Machine& machine) {
  HeadlessPresenter::attach(machine);
  terminal_ = ::isatty(STDERR_FILENO) == 1;
  wall_start_ = Clock::now();
  next_progress_ = wall_start_;
  next_progress_time_ = kLoggedProgressEvery;
}

void VideoPresenter::frame(const pc::Frame& frame) {
  HeadlessPresenter::frame(frame);
  if (interrupted) fail("interrupted");
  if (failed_ || frame.number < frames_) return;
  // Every display frame has its place in the video: one the host was not
  // given (none so far) shows the one before it, black before the first.
  while (frames_ < frame.number && !failed_) write_picture(last_);
  last_ = rgb_picture(frame, kScale);
  write_picture(last_);
  sound_.silence_before(frame.time - kSoundLate);
  write_sound();
  progress(frame.time, false);
}

void VideoPresenter::write_picture(const RgbPicture& picture) {
  if (!encoder_->write_video(picture.rgb)) {
    fail("the encoder stopped reading");
    return;
  }
  ++frames_;
}

void VideoPresenter::write_sound() {
  const std::vector<int16_t> samples = sound_.take();
  // Signed 16-bit little-endian, as the encoder is told.
  std::vector<uint8_t> bytes(2 * samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<uint8_t>(v);
    bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  if (!encoder_->write_sound(bytes)) fail("the encoder stopped reading");
}

void VideoPresenter::fail(const char* why) {
  // The rest of the run would be thrown away: end it now.
  if (failed_) return;
  machine()->request_exit(kFailed);
  failed_ = true;
  failure_ = why;
}

void VideoPresenter::progress(pc::Time time, bool last) {
  const Clock::time_point now = Clock::now();
  const double wall = std::chrono::duration<double>(now - wall_start_).count();
  const double seconds = static_cast<double>(time) / pc::kSecond;
  const double speed = wall > 0 ? seconds / wall : 0;
  if (last) {
    std::fprintf(stderr,
                 "%stavimor: recorded %s: %.3f s, %" PRIu64
                 " frames, in %.2f s wall clock (%.2fx real time)\n",
                 terminal_ ? "\r\033[K" : "", file_.c_str(), seconds, frames_, wall, speed);
  } else if (terminal_ && now >= next_progress_) {
    std::fprintf(stderr, "\rtavimor: recording %s: %.1f s, %.2fx real time\033[K", file_.c_str(),
                 seconds, speed);
    next_progress_ = now + kTerminalProgressEvery;
  } else if (!terminal_ && time >= next_progress_time_) {
    std::fprintf(stderr, "tavimor: recording %s: %.1f s, %.2fx real time\n", file_.c_str(), seconds,
                 speed);
    next_progress_time_ = time + kLoggedProgressEvery;
  }
}

void VideoPresenter::finish(int status) {
  // The video ends where its last frame does, and the sound with it.
  const pc::Time end = pc::Vga::line_start(static_cast<int64_t>(frames_), 0);
  sound_.end_at(
      frames_ == 0 ? 0 : static_cast<uint64_t>(pc::clock_edges_by(end - 1, TimedPcm::kRate)) + 1);
  if (!failed_) write_sound();
  std::string error;
  const bool encoded = encoder_->finish(error) && !failed_;
  // The encoder's own reason says more than that it stopped reading.
  if (error.empty()) error = failure_;
  std::error_code code;
  if (encoded) {
    std::filesystem::rename(temporary_, file_, code);
    if (code) error = "cannot name it " + file_ + ": " + code.message();
  }
  if (!encoded || code) {
    failed_ = true;
    std::fprintf(stderr, "%stavimor: the video was not made, nothing written to %s: %s\n",
                 terminal_ ? "\r\033[K" : "", file_.c_str(), error.c_str());
    std::filesystem::remove(temporary_, code);
  } else {
    progress(end, true);
  }
  temporary_.clear();
  HeadlessPresenter::finish(exit_status(status));
}

}  // namespace host
