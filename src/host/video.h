#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/encoder.h"
#include "host/picture.h"
#include "host/presenter.h"
#include "host/sections.h"
#include "host/timed_pcm.h"

namespace host {

// Records the presentation into one video file through ffmpeg, headless and
// as fast as the machine allows, at the VGA's own frame rate, exactly
// 25175000 / (800 * 449) Hz, with the sound placed by virtual time, so that
// picture and sound stay in step to the sample. The extension chooses:
// .mp4 is for sharing (H.264 4:2:0 at 640x400, each pixel 2x2 with a
// colour of its own, widened to 4:3 by the sample aspect ratio, tagged
// BT.709, within its level; AAC), .mkv for keeping
// (lossless: H.264 in RGB at the native 320x200, the 4:3 shape carried by
// the sample aspect ratio; FLAC). Each section is a chapter, found by
// what the display does (see SectionWatch).
//
// The encoder writes into a new file beside the one asked for, which
// takes its name only once the encoder has finished well and the run has
// ended with status 0; on any failure it is removed, one line says why,
// and the run ends with status 2 (or the program's own failing status).
// A progress line on standard error gives virtual time and speed. A
// signal that ends the run (SIGINT, SIGTERM, SIGHUP) ends it as a
// failure, whenever it comes.
class VideoPresenter : public HeadlessPresenter {
 public:
  static constexpr int kFailed = 2;

  // Null, and a one-line reason, when the encoder cannot be started.
  static std::unique_ptr<VideoPresenter> open(const std::string& file, bool stats,
                                              std::string& error);
  ~VideoPresenter() override;

  void attach(pc::Machine& machine) override;
  void frame(const pc::Frame& frame) override;
  void audio(const pc::AudioBlock& block) override { sound_.add(block); }
  int finish(int status) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Chapter {
    std::string_view name;
    uint64_t first_frame;
  };
  VideoPresenter(bool stats, std::string file, bool lossless, std::string encoded,
                 std::string chaptered, std::unique_ptr<Encoder> encoder);
  void write_picture(const std::vector<uint8_t>& picture);
  void write_sound();
  // The encoded file again, with the chapters, into chaptered_.
  bool add_chapters(std::string& error);
  void progress(pc::Time time, bool last);
  void fail(const std::string& why);

  std::string file_;
  std::string shown_name_;  // file_, as it may be printed
  bool lossless_;
  std::string encoded_;    // temporary: the encoder's output
  std::string chaptered_;  // temporary: with the chapters, then named file_
  std::unique_ptr<Encoder> encoder_;
  TimedPcm sound_;
  std::vector<uint8_t> last_;  // the last picture, as the encoder takes it
  uint64_t frames_ = 0;        // written, the next one's number
  SectionWatch sections_;
  std::vector<Chapter> chapters_;
  std::string failure_;
  bool terminal_ = false;
  Clock::time_point wall_start_;
  Clock::time_point next_progress_;
  pc::Time next_progress_time_ = 0;
};

}  // namespace host
