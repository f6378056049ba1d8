#pragma once

#include <cstdint>

#include "pc/port_bus.h"

namespace pc {

// The two cascaded 8259 interrupt controllers of an AT: the slave's output
// enters the master on line 2. Requests are edge-triggered and a line holds
// at most one request, however often it is raised before it is served.
class Pic : public PortDevice {
 public:
  static constexpr uint16_t kMasterCommand = 0x20;
  static constexpr uint16_t kMasterData = 0x21;
  static constexpr uint16_t kSlaveCommand = 0xA0;
  static constexpr uint16_t kSlaveData = 0xA1;
  static constexpr uint8_t kNonSpecificEoi = 0x20;
  static constexpr uint8_t kCascadeLine = 2;

  explicit Pic(PortBus& bus);

  void raise(uint8_t line);
  // True when a request could be delivered to an enabled CPU now.
  bool pending() const { return pending_; }
  // The CPU takes the most urgent request; returns its vector number.
  uint8_t acknowledge();

  uint8_t master_base() const { return chips_[0].base; }
  uint8_t slave_base() const { return chips_[1].base; }
  uint8_t requests(int chip) const { return chips_[chip].irr; }
  uint8_t in_service(int chip) const { return chips_[chip].isr; }
  uint8_t mask(int chip) const { return chips_[chip].imr; }

  uint8_t read_port(uint16_t port) override;
  void write_port(uint16_t port, uint8_t value) override;

 private:
  struct Chip {
    uint8_t base;
    uint8_t irr = 0;
    uint8_t isr = 0;
    uint8_t imr = 0;
    bool read_isr = false;
  };
  // Line of the chip's most urgent deliverable request, or -1.
  static int deliverable(const Chip& chip, uint8_t extra_irr);
  void update();

  Chip chips_[2] = {{0x08}, {0x70}};
  bool pending_ = false;
  PortMapping master_ports_;
  PortMapping slave_ports_;
};

}  // namespace pc
