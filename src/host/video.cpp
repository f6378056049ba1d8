#include "host/video.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/settings.h"
#include "host/signals.h"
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

// The sample aspect ratio that widens 320x200, or 640x400, to 4:3 as the
// VGA showed it.
constexpr const char* kFourToThree = "5/6";

// What the encoder is given of a frame: RGB as shown, or for the shared
// video its Y'CbCr at twice the size (see yuv420_doubled).
std::vector<uint8_t> picture_bytes(const pc::Frame& frame, bool lossless) {
  return lossless ? rgb_picture(frame).rgb : yuv420_doubled(frame);
}
// A new, empty file beside `file` (same directory, so that renaming it is
// atomic), hidden, with the extension kept: its path, or empty. Its name
// is no longer than the directory allows whenever the file's is.
std::string make_temporary(const std::string& file, std::string& error) {
  const std::filesystem::path path(file);
  const std::string extension = path.extension().string();
  std::filesystem::path directory = path.parent_path();
  if (directory.empty()) directory = ".";
  constexpr std::string_view kRandom = ".XXXXXX";
  std::string hidden = "." + path.stem().string() + std::string(kRandom) + extension;
  const long most = ::pathconf(directory.c_str(), _PC_NAME_MAX);
  if (hidden.size() > static_cast<size_t>(most > 0 ? most : NAME_MAX)) {
    hidden = ".tavimor" + std::string(kRandom) + extension;
  }
  std::string name = (directory / hidden).string();
  const int fd = ::mkstemps(name.data(), static_cast<int>(extension.size()));
  if (fd < 0) {
    error = "cannot make a file beside it: " + std::string(std::strerror(errno));
    return {};
  }
  // mkstemps makes it private; the video gets the mode any new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  return name;
}

std::vector<std::string> ffmpeg_arguments(bool lossless, const std::string& output) {
  const std::string rate =
      std::to_string(pc::Vga::kDotHz) + "/" + std::to_string(pc::Vga::kDotsPerFrame);
  // The picture: 320x200 RGB for the lossless video; for the shared one
  // converted here, since each pixel is one colour exactly, which the
  // encoder's own scaling would cost more time to do less well.
  const int scale = lossless ? 1 : 2;
  const std::string size =
      std::to_string(scale * pc::kFrameWidth) + "x" + std::to_string(scale * pc::kFrameHeight);
  std::vector<std::string> arguments = {
      "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-f", "rawvideo",
      "-pix_fmt", lossless ? "rgb24" : "yuv420p", "-video_size", size, "-framerate", rate, "-i",
      "pipe:0",
      // sound; told everything, the encoder need not read seconds of it
      // before it starts, which would be seconds of picture waiting here
      "-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar",
      std::to_string(TimedPcm::kRate), "-ac", std::to_string(TimedPcm::kChannels), "-i",
      "pipe:" + std::to_string(Encoder::kSoundDescriptor), "-map", "0:v:0", "-map", "1:a:0"};
  // Players widen the picture to 4:3 by the sample aspect ratio.
  arguments.insert(arguments.end(), {"-vf", std::string("setsar=") + kFourToThree});
  if (lossless) {
    // Every pixel and level as shown: H.264's lossless RGB, three times
    // as fast as FFV1 and two thirds of its size here.
    arguments.insert(arguments.end(),
                     {"-c:v", "libx264rgb", "-preset", "ultrafast", "-qp", "0", "-colorspace",
                      "rgb", "-color_primaries", "bt709", "-color_trc", "iec61966-2-1", "-c:a",
                      "flac", "-f", "matroska"});
  } else {
    // Tagged as it was converted, BT.709, so that players convert it back
    // the same way. The rate stays inside level 3.1 (640x400 at 70 Hz
    // fits its picture rate): 14 Mbit/s into a buffer of 14 Mbit, within
    // even the Main profile's limits. The SSIM tuning leaves out what only
    // looks sharper to the eye: the pictures are flat colours, best kept
    // as they are.
    arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", "superfast", "-tune", "ssim",
                                       "-crf", "20", "-maxrate", "14M", "-bufsize", "14M"});
    arguments.insert(arguments.end(),
                     {"-level:v", "3.1", "-colorspace", "bt709", "-color_primaries", "bt709",
                      "-color_trc", "bt709", "-color_range", "tv"});
    arguments.insert(arguments.end(), {"-c:a", "aac", "-b:a", "192k", "-f", "mp4"});
  }
  // The file: protocol takes the name as a path, whatever it begins with
  // ('-', a protocol name and colon).
  arguments.push_back("file:" + output);
  return arguments;
}

// The encoded file copied with the chapters read from standard input.
std::vector<std::string> chapter_arguments(bool lossless, const std::string& encoded,
                                           const std::string& output) {
  std::vector<std::string> arguments = {"ffmpeg",
                                        "-hide_banner",
                                        "-nostdin",
                                        "-loglevel",
                                        "error",
                                        "-y",
                                        "-i",
                                        "file:" + encoded,
                                        "-f",
                                        "ffmetadata",
                                        "-i",
                                        "pipe:0",
                                        "-map",
                                        "0",
                                        "-map_chapters",
                                        "1",
                                        "-c",
                                        "copy"};
  if (lossless) {
    arguments.insert(arguments.end(), {"-f", "matroska"});
  } else {
    // The index first, so that a player can start before the whole file
    // has come.
    arguments.insert(arguments.end(), {"-movflags", "+faststart", "-f", "mp4"});
  }
  arguments.push_back("file:" + output);
  return arguments;
}

}  // namespace

std::unique_ptr<VideoPresenter> VideoPresenter::open(const std::string& file, bool stats,
                                                     std::string& error) {
  const std::optional<std::string_view> container = video_container(file);
  if (!container) {
    error = "cannot record into " + escaped(file) + ": expected a name ending in .mp4 or .mkv";
    return nullptr;
  }
  const bool lossless = *container == "matroska";
  std::string encoded = make_temporary(file, error);
  std::string chaptered = encoded.empty() ? "" : make_temporary(file, error);
  std::unique_ptr<Encoder> encoder;
  if (!chaptered.empty()) encoder = Encoder::start(ffmpeg_arguments(lossless, encoded), error);
  if (!encoder) {
    for (const std::string& made : {encoded, chaptered}) {
      if (!made.empty()) std::remove(made.c_str());
    }
    error =
        "cannot record the video: " + error + (chaptered.empty() ? "" : " (Debian package ffmpeg)");
    return nullptr;
  }
  return std::unique_ptr<VideoPresenter>(new VideoPresenter(
      stats, file, lossless, std::move(encoded), std::move(chaptered), std::move(encoder)));
}

VideoPresenter::VideoPresenter(bool stats, std::string file, bool lossless, std::string encoded,
                               std::string chaptered, std::unique_ptr<Encoder> encoder)
    : HeadlessPresenter(stats),
      file_(std::move(file)),
      shown_name_(escaped(file_)),
      lossless_(lossless),
      encoded_(std::move(encoded)),
      chaptered_(std::move(chaptered)),
      encoder_(std::move(encoder)),
      last_(picture_bytes(pc::Frame{}, lossless_)) {}

VideoPresenter::~VideoPresenter() {
  encoder_.reset();
  for (const std::string& temporary : {encoded_, chaptered_}) {
    if (!temporary.empty()) std::remove(temporary.c_str());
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
  if (end_signalled()) fail("interrupted");
  if (!failure_.empty() || frame.number < frames_) return;
  // Every display frame has its place in the video: one the host was not
  // given (none so far) shows the one before it, black before the first.
  while (frames_ < frame.number && failure_.empty()) write_picture(last_);
  const pc::Vga& vga = machine()->vga();
  if (const auto name = sections_.starts(frame, vga.latched_start(), vga.line_compare())) {
    chapters_.push_back({*name, frame.number});
  }
  last_ = picture_bytes(frame, lossless_);
  write_picture(last_);
  sound_.silence_before(frame.time - kSoundLate);
  write_sound();
  progress(frame.time, false);
}

void VideoPresenter::write_picture(const std::vector<uint8_t>& picture) {
  if (!encoder_->write_input(picture)) {
    fail(encoder_->failure());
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
  if (!encoder_->write_sound(bytes)) fail(encoder_->failure());
}

void VideoPresenter::fail(const std::string& why) {
  // The rest of the run would be thrown away: end it now.
  if (!failure_.empty()) return;
  machine()->request_exit(kFailed);
  failure_ = why;
}

bool VideoPresenter::add_chapters(std::string& error) {
  std::string text = ";FFMETADATA1\n";
  for (size_t i = 0; i < chapters_.size(); ++i) {
    const uint64_t end = i + 1 < chapters_.size() ? chapters_[i + 1].first_frame : frames_;
    text += "[CHAPTER]\nTIMEBASE=" + std::to_string(pc::Vga::kDotsPerFrame) + "/" +
            std::to_string(pc::Vga::kDotHz) +
            "\nSTART=" + std::to_string(chapters_[i].first_frame) + "\nEND=" + std::to_string(end) +
            "\ntitle=" + std::string(chapters_[i].name) + "\n";
  }
  const std::unique_ptr<Encoder> copy =
      Encoder::start(chapter_arguments(lossless_, encoded_, chaptered_), error);
  if (!copy) return false;
  copy->write_input({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  return copy->finish(error);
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
                 terminal_ ? "\r\033[K" : "", shown_name_.c_str(), seconds, frames_, wall, speed);
  } else if (terminal_ && now >= next_progress_) {
    std::fprintf(stderr, "\rtavimor: recording %s: %.1f s, %.2fx real time\033[K",
                 shown_name_.c_str(), seconds, speed);
    next_progress_ = now + kTerminalProgressEvery;
  } else if (!terminal_ && time >= next_progress_time_) {
    std::fprintf(stderr, "tavimor: recording %s: %.1f s, %.2fx real time\n", shown_name_.c_str(),
                 seconds, speed);
    next_progress_time_ = time + kLoggedProgressEvery;
  }
}

int VideoPresenter::finish(int status) {
  // The video ends where its last frame does, and the sound with it.
  const pc::Time end = pc::Vga::line_start(static_cast<int64_t>(frames_), 0);
  sound_.end_at(
      frames_ == 0 ? 0 : static_cast<uint64_t>(pc::clock_edges_by(end - 1, TimedPcm::kRate)) + 1);
  if (end_signalled()) fail("interrupted");
  // A run that failed shows only part of the show: no video of it.
  if (status != 0) fail("the program ended with status " + std::to_string(status));
  if (failure_.empty()) write_sound();
  std::string error = failure_;
  bool made = failure_.empty() && encoder_->finish(error) && add_chapters(error);
  if (made) {
    std::error_code code;
    std::filesystem::rename(chaptered_, file_, code);
    if (code) error = "cannot name it so: " + code.message();
    made = !code;
  }
  encoder_.reset();
  std::remove(encoded_.c_str());
  if (!made) std::remove(chaptered_.c_str());
  encoded_.clear();
  chaptered_.clear();
  if (made) {
    progress(end, true);
  } else {
    std::fprintf(stderr, "%stavimor: the video was not made, nothing written to %s: %s\n",
                 terminal_ ? "\r\033[K" : "", shown_name_.c_str(), escaped(error).c_str());
  }
  return HeadlessPresenter::finish(made || status != 0 ? status : kFailed);
}

}  // namespace host
