#pragma once

#include <array>
#include <cstdint>

#include "pc/host.h"
#include "pc/port_bus.h"
#include "pc/scheduler.h"

namespace pc {

// The VGA adapter: 256 KB of display memory as four planes, stored
// interleaved (byte 4*o + p is plane p, offset o) so that the chain-4 window
// of mode 13h is the first 64 KB of the array itself.
class Vga : public PortDevice {
 public:
  static constexpr uint32_t kPlaneSize = 65536;
  static constexpr uint32_t kMemorySize = 4 * kPlaneSize;

  Vga(PortBus& bus, Scheduler& scheduler, Host& host);
  ~Vga() override;

  // Video BIOS interrupt 10h, AH = 00h.
  void set_mode(uint8_t mode);

  // The window at 0xA0000 as the CPU sees it in mode 13h.
  uint8_t* window() { return memory_.data(); }
  std::array<uint8_t, kMemorySize>& memory() { return memory_; }

  // CPU access to the window in unchained mode (through the map mask, the
  // write mode, the latches and the read map select).
  uint8_t window_read(uint16_t offset);
  void window_write(uint16_t offset, uint8_t value);

  uint8_t read_port(uint16_t port) override;
  void write_port(uint16_t port, uint8_t value) override;

 private:
  std::array<uint8_t, kMemorySize> memory_{};
};

}  // namespace pc
