#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/png_pool.h"
#include "host/presenter.h"
#include "host/wav_file.h"

namespace host {

// Writes what another presenter is shown into a directory: every n-th frame
// as frame_NNNNNN.png (the VGA's frame number, counted from power-on) and
// the sound as audio.wav. Everything else goes on to that presenter.
//
// The WAV keeps the format of the first block played; sample 0 is virtual
// time 0, and silence fills the gaps while no card plays, so that a frame's
// time stamp finds its sound. Blocks in another format are left out and
// counted. No sound played: no WAV.
class CapturePresenter : public Presenter {
 public:
  // Null, and a reason, when the directory cannot be made.
  static std::unique_ptr<CapturePresenter> open(std::unique_ptr<Presenter> shown,
                                                const std::string& directory, int64_t every,
                                                std::string& error);

  void attach(pc::Machine& machine) override { shown_->attach(machine); }
  void frame(const pc::Frame& frame) override;
  void audio(const pc::AudioBlock& block) override;
  void console(std::string_view text) override { shown_->console(text); }
  // kOutputFailed for a run that ended well but lost part of its capture.
  int finish(int status) override;

 private:
  CapturePresenter(std::unique_ptr<Presenter> shown, std::string directory, int64_t every)
      : shown_(std::move(shown)), directory_(std::move(directory)), every_(every) {}
  void write_audio(const pc::AudioBlock& block);
  void report_failure(const std::string& path);
  // Waits for the frames queued; a failed one ends the frame capture.
  void end_frames();

  std::unique_ptr<Presenter> shown_;
  std::string directory_;
  int64_t every_;
  PngPool pngs_;
  std::optional<WavFile> wav_;
  uint64_t other_format_blocks_ = 0;
  bool frames_failed_ = false;
  bool audio_failed_ = false;
  bool audio_full_ = false;
};

}  // namespace host
