#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/memory.h"
#include "pc/port_bus.h"

namespace pc {

// A card that moves bytes through a DMA channel as its own clock runs. It
// moves them lazily, so the controller asks it to catch up before anyone
// looks at or changes a channel.
class DmaRequester {
 public:
  virtual ~DmaRequester() = default;
  virtual void catch_up() = 0;
};

// The AT's two 8237 DMA controllers with their page registers: channels 0
// to 3 on the first controller (ports 0x00 to 0x0F), 4 to 7 on the second
// (ports 0xC0 to 0xDE, every other port). Each controller has one byte
// pointer flip-flop for all its channels' address and count registers.
// Transfers move single bytes between conventional memory and the card that
// asks for them; the second controller's channels hold their programming but
// move nothing, as no card here is wired to them.
class Dma : public PortDevice {
 public:
  static constexpr int kChannels = 8;
  static constexpr uint16_t kSecondBase = 0xC0;
  static constexpr uint16_t kPageFirst = 0x81;  // 0x80 is the POST code port
  static constexpr uint16_t kPageCount = 15;

  // Registers of a controller, by index (port on the first controller,
  // base + 2 * index on the second).
  static constexpr uint8_t kStatusCommand = 0x08;
  static constexpr uint8_t kRequest = 0x09;
  static constexpr uint8_t kSingleMask = 0x0A;
  static constexpr uint8_t kMode = 0x0B;
  static constexpr uint8_t kClearFlipFlop = 0x0C;
  static constexpr uint8_t kMasterClear = 0x0D;
  static constexpr uint8_t kClearMasks = 0x0E;
  static constexpr uint8_t kWriteAllMasks = 0x0F;

  static constexpr uint8_t kMaskSet = 0x04;  // single mask register
  static constexpr uint8_t kChannelBits = 0x03;
  // Mode register.
  static constexpr uint8_t kTransferBits = 0x0C;
  static constexpr uint8_t kTransferWrite = 0x04;  // card to memory
  static constexpr uint8_t kTransferRead = 0x08;   // memory to card
  static constexpr uint8_t kAutoInit = 0x10;
  static constexpr uint8_t kDecrement = 0x20;

  Dma(PortBus& bus, ConventionalMemory& memory);

  void attach(DmaRequester& requester) { requesters_.push_back(&requester); }
  void detach(DmaRequester& requester) { std::erase(requesters_, &requester); }

  // A card's requests: one transfer per byte of the span, in the channel's
  // programmed direction (memory into the span for a read transfer, the span
  // into memory for a write transfer). Returns how many the channel served:
  // fewer when it is masked, or reaches terminal count without
  // auto-initialisation.
  size_t transfer(int channel, std::span<uint8_t> bytes);

  // Channel state, for tests and cards.
  uint8_t mode(int channel) const { return channels_[channel].mode; }
  bool masked(int channel) const { return channels_[channel].masked; }
  uint16_t current_count(int channel) const { return channels_[channel].current_count; }
  uint16_t base_count(int channel) const { return channels_[channel].base_count; }
  uint32_t linear_address(int channel) const;
  uint8_t page(int channel) const;

  uint8_t read_port(uint16_t port) override;
  void write_port(uint16_t port, uint8_t value) override;

 private:
  struct Channel {
    uint16_t base_address = 0;
    uint16_t base_count = 0;
    uint16_t current_address = 0;
    uint16_t current_count = 0;
    uint8_t mode = 0;
    bool masked = true;
  };
  struct Controller {
    bool high_byte = false;  // the flip-flop
  };

  void catch_up_requesters();
  uint8_t read_register(int controller, uint8_t index);
  void write_register(int controller, uint8_t index, uint8_t value);
  // Reads or writes one byte of a 16-bit register through the flip-flop.
  uint8_t flip_read(Controller& c, uint16_t value);
  void flip_write(Controller& c, uint16_t& reg, uint8_t value);

  ConventionalMemory& memory_;
  std::array<Channel, kChannels> channels_{};
  std::array<Controller, 2> controllers_{};
  std::array<uint8_t, kPageCount> pages_{};
  std::vector<DmaRequester*> requesters_;
  PortMapping first_ports_;
  PortMapping second_ports_;
  PortMapping page_ports_;
};

}  // namespace pc
