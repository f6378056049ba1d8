#include "pc/pic.h"

namespace pc {

namespace {
constexpr uint8_t kOcw3 = 0x08;         // bit 3 set, bit 4 clear: operation command word 3
constexpr uint8_t kOcw3ReadIsr = 0x03;  // read register command: in-service register
constexpr uint8_t kOcw3ReadIrr = 0x02;
constexpr uint8_t kSpecificEoi = 0x60;
}  // namespace

Pic::Pic(PortBus& bus)
    : master_ports_(bus, kMasterCommand, 2, *this), slave_ports_(bus, kSlaveCommand, 2, *this) {}

int Pic::deliverable(const Chip& chip, uint8_t extra_irr) {
  const uint8_t requests = static_cast<uint8_t>((chip.irr | extra_irr) & ~chip.imr);
  for (int line = 0; line < 8; ++line) {
    const uint8_t bit = static_cast<uint8_t>(1u << line);
    // A line in service blocks itself and every line of lower priority.
    if (chip.isr & bit) return -1;
    if (requests & bit) return line;
  }
  return -1;
}

void Pic::update() {
  const bool slave_wants = deliverable(chips_[1], 0) >= 0;
  const uint8_t cascade = slave_wants ? static_cast<uint8_t>(1u << kCascadeLine) : 0;
  pending_ = deliverable(chips_[0], cascade) >= 0;
}

void Pic::raise(uint8_t line) {
  Chip& chip = chips_[line >> 3];
  chip.irr = static_cast<uint8_t>(chip.irr | (1u << (line & 7)));
  update();
}

uint8_t Pic::acknowledge() {
  const bool slave_wants = deliverable(chips_[1], 0) >= 0;
  const uint8_t cascade = slave_wants ? static_cast<uint8_t>(1u << kCascadeLine) : 0;
  Chip& master = chips_[0];
  const int line = deliverable(master, cascade);
  if (line < 0) return static_cast<uint8_t>(master.base + 7);  // spurious, as the real chip
  const uint8_t bit = static_cast<uint8_t>(1u << line);
  master.irr = static_cast<uint8_t>(master.irr & ~bit);
  master.isr = static_cast<uint8_t>(master.isr | bit);
  uint8_t vector = static_cast<uint8_t>(master.base + line);
  if (line == kCascadeLine && slave_wants) {
    Chip& slave = chips_[1];
    const int slave_line = deliverable(slave, 0);
    const uint8_t slave_bit = static_cast<uint8_t>(1u << slave_line);
    slave.irr = static_cast<uint8_t>(slave.irr & ~slave_bit);
    slave.isr = static_cast<uint8_t>(slave.isr | slave_bit);
    vector = static_cast<uint8_t>(slave.base + slave_line);
  }
  update();
  return vector;
}

uint8_t Pic::read_port(uint16_t port) {
  Chip& chip = chips_[port == kSlaveCommand || port == kSlaveData];
  if (port & 1) return chip.imr;
  return chip.read_isr ? chip.isr : chip.irr;
}

void Pic::write_port(uint16_t port, uint8_t value) {
  Chip& chip = chips_[port == kSlaveCommand || port == kSlaveData];
  if (port & 1) {
    chip.imr = value;
  } else if (value == kNonSpecificEoi) {
    // Clears the most urgent line in service.
    for (int line = 0; line < 8; ++line) {
      const uint8_t bit = static_cast<uint8_t>(1u << line);
      if (chip.isr & bit) {
        chip.isr = static_cast<uint8_t>(chip.isr & ~bit);
        break;
      }
    }
  } else if ((value & 0xF8) == kSpecificEoi) {
    chip.isr = static_cast<uint8_t>(chip.isr & ~(1u << (value & 7)));
  } else if ((value & 0x18) == kOcw3) {
    if ((value & kOcw3ReadIsr) == kOcw3ReadIsr) chip.read_isr = true;
    if ((value & kOcw3ReadIsr) == kOcw3ReadIrr) chip.read_isr = false;
  }
  // The BIOS initialised both chips before the program started; the program
  // never re-initialises them, so initialisation words are not modelled.
  update();
}

}  // namespace pc
