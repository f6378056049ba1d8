#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/encoder.h"
#include "host/picture.h"
#include "host/presenter.h"
#include "host/timed_pcm.h"

namespace host {

// Records the presentation into one video file through ffmpeg, headless and
// as fast as the machine allows: H.264 (yuv420p) at the VGA's own frame
// rate, exactly 25175000 / (800 * 449) Hz, each frame at 4:3 as the window
// shows it at scale 3, with the sound as AAC at 48 kHz placed by virtual
// time, so that picture and sound stay in step to the sample. The
// container is the one the file's extension names.
//
// The encoder writes into a new file beside the one asked for, which
// takes its name only once the encoder has finished well; on any failure it
// is removed, one line says why, and the run ends with status 2. A progress
// line on standard error gives virtual time and speed (the host cannot know
// the program's sections). An interrupt (SIGINT, SIGTERM) ends the run as a
// failure, at the next frame.
class VideoPresenter : public HeadlessPresenter {
 public:
  static constexpr int kScale = 3;
  static constexpr int kFailed = 2;

  // Null, and a one-line reason, when the encoder cannot be started.
  static std::unique_ptr<VideoPresenter> open(const std::string& file, bool stats,
                                              std::string& error);
  ~VideoPresenter() override;

  void attach(pc::Machine& machine) override;
  void frame(const pc::Frame& frame) override;
  void audio(const pc::AudioBlock& block) override { sound_.add(block); }
  void finish(int status) override;
  int exit_status(int status) const override { return failed_ ? kFailed : status; }

 private:
  using Clock = std::chrono::steady_clock;
  VideoPresenter(bool stats, std::string file, std::string temporary,
                 std::unique_ptr<Encoder> encoder)
      : HeadlessPresenter(stats),
        file_(std::move(file)),
        temporary_(std::move(temporary)),
        encoder_(std::move(encoder)),
        last_(rgb_picture(pc::Frame{}, kScale)) {}
  void write_picture(const RgbPicture& picture);
  void write_sound();
  void progress(pc::Time time, bool last);
  void fail(const char* why);

  std::string file_;
  std::string temporary_;
  std::unique_ptr<Encoder> encoder_;
  TimedPcm sound_;
  RgbPicture last_;
  uint64_t frames_ = 0;  // written, the next one's number
  bool failed_ = false;
  std::string failure_;
  bool terminal_ = false;
  Clock::time_point wall_start_;
  Clock::time_point next_progress_;
  pc::Time next_progress_time_ = 0;
};

}  // namespace host
