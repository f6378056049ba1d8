#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/time.h"

namespace pc {

inline constexpr int kFrameWidth = 320;
inline constexpr int kFrameHeight = 200;

// One displayed frame as the VGA scanned it: colour indices and the DAC with
// its 6-bit components, or a blank text screen.
struct Frame {
  uint64_t number = 0;
  Time time = 0;
  bool text = false;
  std::array<uint8_t, kFrameWidth * kFrameHeight> pixels{};
  std::array<uint8_t, 768> dac{};
};

// Samples a card has just played, in the card's own format: unsigned 8-bit
// or signed 16-bit little-endian, interleaved when stereo.
struct AudioBlock {
  Time start = 0;
  uint32_t rate = 0;  // samples per second, rounded to a whole number
  uint8_t bits = 8;
  uint8_t channels = 1;
  std::span<const uint8_t> data;
};

// What lies beneath the emulated PC: a window, files, or nothing.
class Host {
 public:
  virtual ~Host() = default;
  virtual void frame(const Frame&) {}
  // False for a host that looks at no picture: its frames carry their
  // number and time alone, and the display is spared composing them.
  virtual bool reads_pixels() const { return true; }
  virtual void audio(const AudioBlock&) {}
  // The console's output, already rendered as UTF-8.
  virtual void console(std::string_view) {}
  // The program has ended (status as it returned or exited with); the host
  // finishes its output and returns the status the process ends with: the
  // program's, unless the host's own output failed. Called once, after the
  // program's exit handlers; whichever way the run ends, this is the one
  // place its status is decided.
  virtual int finish(int status) { return status; }
};

}  // namespace pc
