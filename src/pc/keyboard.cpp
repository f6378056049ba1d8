/*
 * Hands queued keys out oldest first and holds one scripted key, whose character a second
 * press_at() overwrites.
 */
#include "pc/keyboard.h"

namespace pc {

Keyboard::Keyboard(Scheduler& scheduler) : script_(scheduler, [this] { press(scripted_); }) {}

void Keyboard::press_at(Time when, uint8_t ascii) {
  scripted_ = ascii;
  script_.schedule(when);
}

uint8_t Keyboard::take() {
  if (buffer_.empty()) return 0;
  const uint8_t key = buffer_.front();
  buffer_.pop_front();
  return key;
}

}  // namespace pc
