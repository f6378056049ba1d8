#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/host.h"

namespace host {

// The cards' samples as signed 16-bit stereo at a fixed rate, each output
// sample placed by virtual time: output sample k is what the card played at
// instant k / kRate, and silence where no card played. However a card's
// rate divides the second, the sound stays in step with the frames to the
// sample over any length of run.
class TimedPcm {
 public:
  static constexpr uint32_t kRate = 48000;
  static constexpr int kChannels = 2;

  void add(const pc::AudioBlock& block);
  // Silence up to the instant where nothing was added: for a time the cards
  // are known to have left behind. What comes later for it is left out.
  void silence_before(pc::Time time);
  // Pads with silence, or cuts what was added beyond, so that the output
  // ends at sample `frames`.
  void end_at(uint64_t frames);
  // The samples not taken yet (left and right interleaved), handed over;
  // the last one added waits to see where the next block begins.
  std::vector<int16_t> take();
  // Output samples (one per channel) so far, taken or not, but the one
  // held.
  uint64_t frames() const { return taken_ + pending_.size() / kChannels; }

 private:
  struct Held {
    std::array<int16_t, kChannels> sample;
    pc::Time end;
  };
  pc::Time next_instant() const;
  void hold_until(const std::array<int16_t, kChannels>& sample, pc::Time end);
  void release_held(pc::Time limit);

  std::optional<Held> held_;
  std::vector<int16_t> pending_;
  uint64_t taken_ = 0;
};

}  // namespace host
