#pragma once

#include <array>
#include <cstdint>

#include "host/presenter.h"
#include "host/timed_pcm.h"
#include "pc/host.h"
#include "pc/machine.h"

namespace web {

// What the page shows and plays: each frame as RGBA for its canvas, the
// sound as 48 kHz stereo placed by virtual time for its audio worklet, the
// console for its message line. After every frame the program waits for
// the page, which resumes it at once while it wants more (the sound queue
// below its mark, or as fast as it goes for a trace) and otherwise hands
// the browser its turn: the program's busy waits and interrupt handlers
// run inside that one call as they do natively.
class WebPresenter : public host::Presenter {
 public:
  void attach(pc::Machine& machine) override;
  void frame(const pc::Frame& frame) override;
  void audio(const pc::AudioBlock& block) override {
    if (sound_wanted_) sound_.add(block);
  }
  void console(std::string_view text) override;
  int finish(int status) override;

 private:
  void send_sound();
  void take_keys();

  pc::Machine* machine_ = nullptr;
  // A page without sound (a trace) is spared placing it.
  bool sound_wanted_ = false;
  host::TimedPcm sound_;
  std::array<uint32_t, pc::kFrameWidth * pc::kFrameHeight> rgba_{};
};

}  // namespace web
