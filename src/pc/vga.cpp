#include "pc/vga.h"

namespace pc {

// Placeholder until the VGA model lands.
Vga::Vga(PortBus&, Scheduler&, Host&) {}
Vga::~Vga() = default;
void Vga::set_mode(uint8_t) {}
uint8_t Vga::window_read(uint16_t offset) { return memory_[4u * offset]; }
void Vga::window_write(uint16_t offset, uint8_t value) { memory_[4u * offset] = value; }
uint8_t Vga::read_port(uint16_t) { return 0xFF; }
void Vga::write_port(uint16_t, uint8_t) {}

}  // namespace pc
