#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/file.h"
#include "host/presenter.h"

namespace host {

// Writes one line for every display frame, with what was shown and heard
// as hashes, so that two runs can be compared frame by frame and section by
// section without keeping the pictures:
//
//   F <frame> <time ps> <text 0/1> <start address> <line compare>
//     <pixels hash> <DAC hash> <sound bytes since the last frame> <their hash>
//   C <console text, escaped>
//   A <sound bytes after the last frame> <their hash>
//   S <exit status of the process>
//
// Hashes are XXH3 (its 64-bit form, seed 0 and the default secret), in
// hexadecimal. Everything else goes on to the
// presenter shown.
class TracePresenter : public Presenter {
 public:
  // Null, and a reason, when the file cannot be made.
  static std::unique_ptr<TracePresenter> open(std::unique_ptr<Presenter> shown,
                                              const std::string& path, std::string& error);

  void attach(pc::Machine& machine) override;
  void frame(const pc::Frame& frame) override;
  void audio(const pc::AudioBlock& block) override;
  void console(std::string_view text) override;
  // After the presenter shown, whose status the trace's last line gives:
  // kOutputFailed, and a line saying so, when the trace could not be
  // written whole.
  int finish(int status) override;

 private:
  TracePresenter(std::unique_ptr<Presenter> shown, File file, std::string path)
      : shown_(std::move(shown)), file_(std::move(file)), path_(std::move(path)) {}
  // Keeps the reason of the first write that failed.
  void check(int written);

  std::unique_ptr<Presenter> shown_;
  File file_;
  std::string path_;
  pc::Machine* machine_ = nullptr;
  // The card's bytes since the last frame, hashed with it.
  std::vector<uint8_t> sound_;
  int write_error_ = 0;
};

// The 64-bit XXH3 hash of bytes, with seed 0 and the default secret.
uint64_t xxh3(const uint8_t* data, size_t size);

}  // namespace host
