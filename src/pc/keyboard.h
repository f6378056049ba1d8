#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "pc/scheduler.h"

namespace pc {

// The BIOS keyboard buffer, fed by the host. The program only asks whether
// a key is waiting.
class Keyboard {
 public:
  // The BIOS's ring of 16 words keeps one free to tell full from empty; a
  // key pressed while it is full is dropped (the BIOS beeps).
  static constexpr size_t kCapacity = 15;

  explicit Keyboard(Scheduler& scheduler);

  void press(uint8_t ascii) {
    if (buffer_.size() < kCapacity) buffer_.push_back(ascii);
  }
  // A key press the host scripts at a virtual instant.
  void press_at(Time when, uint8_t ascii);
  bool key_waiting() const { return !buffer_.empty(); }
  // Takes the oldest key, or returns 0 when none waits.
  uint8_t take();

 private:
  std::deque<uint8_t> buffer_;
  uint8_t scripted_ = 0;
  Timer script_;
};

}  // namespace pc
