#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "pc/host.h"
#include "pc/machine.h"

namespace host {

// The status of a run that would have ended with 0 but could not write all
// of an output beside the one shown (a capture, a trace).
inline constexpr int kOutputFailed = 3;

// What the emulated PC runs on. One that wraps another finishes after it,
// and returns what it returned unless its own output failed: so the status
// of a run comes down one path, through every output.
class Presenter : public pc::Host {
 public:
  // The machine exists only after its host: this hands it over before the
  // program starts.
  virtual void attach(pc::Machine& machine) = 0;
};

// No output but the console, which goes to standard output; the run goes as
// fast as the machine allows.
class HeadlessPresenter : public Presenter {
 public:
  explicit HeadlessPresenter(bool stats = false, std::FILE* out = stdout)
      : stats_(stats), out_(out) {}

  void attach(pc::Machine& machine) override {
    machine_ = &machine;
    wall_start_ = std::chrono::steady_clock::now();
  }
  void frame(const pc::Frame&) override { ++frames_; }
  void console(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
  }
  int finish(int status) override;

 protected:
  pc::Machine* machine() const { return machine_; }
  // What a presenter adds to the summary line (", audio: ...").
  virtual std::string stats_detail() const { return {}; }

 private:
  bool stats_;
  std::FILE* out_;
  pc::Machine* machine_ = nullptr;
  std::chrono::steady_clock::time_point wall_start_;
  uint64_t frames_ = 0;
};

// Headless and nothing more: no capture, trace or window looks at the
// pictures, so the display does not compose them.
class NoPicturePresenter final : public HeadlessPresenter {
 public:
  using HeadlessPresenter::HeadlessPresenter;
  bool reads_pixels() const override { return false; }
};

}  // namespace host
