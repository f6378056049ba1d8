/*
 * Keeps the programming of both controllers and moves bytes for the cards by it. Each port access
 * first has the attached cards catch up, so what they owe is moved before a register is read or
 * changed. Register writes fill the channels' base and current values, which transfer() then steps
 * through until the span ends or the channel becomes masked.
 */
#include "pc/dma.h"

namespace pc {

namespace {
constexpr uint16_t kFirstPorts = 16;
constexpr uint16_t kSecondPorts = 32;
constexpr uint8_t kAddressCountLast = 0x07;
// Page register port of each channel.
constexpr std::array<uint16_t, Dma::kChannels> kPagePort = {0x87, 0x83, 0x81, 0x82,
                                                            0x8F, 0x8B, 0x89, 0x8A};
constexpr int kChannelsPerController = 4;
}  // namespace

Dma::Dma(PortBus& bus, ConventionalMemory& memory)
    : memory_(memory),
      first_ports_(bus, 0x00, kFirstPorts, *this),
      second_ports_(bus, kSecondBase, kSecondPorts, *this),
      page_ports_(bus, kPageFirst, kPageCount, *this) {}

uint8_t Dma::page(int channel) const {
  return pages_[kPagePort[channel] - kPageFirst];
}

// Nothing carries into the page: an address stepping past 0xFFFF wraps to the start of the same 64
// KB. Page 0x02 with address 0x1234 gives 0x21234.
uint32_t Dma::linear_address(int channel) const {
  return uint32_t{page(channel)} << 16 | channels_[channel].current_address;
}

size_t Dma::transfer(int channel, std::span<uint8_t> bytes) {
  // Refuses the second controller's channels and also a negative channel, which the codec's
  // dma_channel() uses for no wiring.
  if (channel < 0 || channel >= kChannelsPerController) return 0;
  Channel& c = channels_[channel];
  const uint8_t direction = c.mode & kTransferBits;
  size_t done = 0;
  while (done < bytes.size() && !c.masked) {
    uint8_t* cell = memory_.pointer(linear_address(channel));
    // With any other direction nothing is copied, yet the address and count still advance and the
    // byte is reported as served.
    if (direction == kTransferRead) {
      bytes[done] = cell ? *cell : 0xFF;  // nothing decodes memory above 640 KB
    } else if (direction == kTransferWrite && cell) {
      *cell = bytes[done];
    }
    ++done;
    c.current_address =
        static_cast<uint16_t>(c.mode & kDecrement ? c.current_address - 1 : c.current_address + 1);
    // Tested before the decrement, so a channel moves one byte more than its count: programmed
    // with 3, it reaches terminal count on the fourth byte.
    const bool terminal = c.current_count == 0;
    c.current_count = static_cast<uint16_t>(c.current_count - 1);
    if (terminal && (c.mode & kAutoInit)) {
      c.current_address = c.base_address;
      c.current_count = c.base_count;
    } else if (terminal) {
      c.masked = true;  // terminal count ends a single transfer; the count reads 0xFFFF
    }
  }
  return done;
}

void Dma::catch_up_requesters() {
  for (DmaRequester* requester : requesters_) requester->catch_up();
}

// The low byte comes first: 0x1234 reads as 0x34, then 0x12. An odd number of accesses leaves the
// next register starting with its high byte.
uint8_t Dma::flip_read(Controller& c, uint16_t value) {
  const bool high = c.high_byte;
  c.high_byte = !c.high_byte;
  return static_cast<uint8_t>(high ? value >> 8 : value);
}

void Dma::flip_write(Controller& c, uint16_t& reg, uint8_t value) {
  reg = c.high_byte ? static_cast<uint16_t>((reg & 0x00FF) | value << 8)
                    : static_cast<uint16_t>((reg & 0xFF00) | value);
  c.high_byte = !c.high_byte;
}

uint8_t Dma::read_register(int controller, uint8_t index) {
  Controller& c = controllers_[controller];
  if (index <= kAddressCountLast) {
    // Even indexes are addresses and odd ones counts: index 5 is the count of channel 2.
    const Channel& ch = channels_[controller * kChannelsPerController + index / 2];
    return flip_read(c, index & 1 ? ch.current_count : ch.current_address);
  }
  return 0;  // status and temporary registers: no request or terminal count kept
}

void Dma::write_register(int controller, uint8_t index, uint8_t value) {
  Controller& c = controllers_[controller];
  Channel* const first = &channels_[controller * kChannelsPerController];
  if (index <= kAddressCountLast) {
    Channel& ch = first[index / 2];
    if (index & 1) {
      flip_write(c, ch.base_count, value);
      // The current count follows the base on each byte written, so a half-finished write already
      // discards the transfer's progress.
      ch.current_count = ch.base_count;
    } else {
      flip_write(c, ch.base_address, value);
      ch.current_address = ch.base_address;
    }
    return;
  }
  switch (index) {
    case kSingleMask:
      // On the first controller, 0x05 masks channel 1 and 0x01 opens it.
      first[value & kChannelBits].masked = (value & kMaskSet) != 0;
      break;
    case kMode:
      first[value & kChannelBits].mode = value;
      break;
    case kClearFlipFlop:
      c.high_byte = false;
      break;
    case kMasterClear:
      c.high_byte = false;
      // Only the flip-flop and the masks change; addresses, counts and modes stay.
      for (int i = 0; i < kChannelsPerController; ++i) first[i].masked = true;
      break;
    case kClearMasks:
      for (int i = 0; i < kChannelsPerController; ++i) first[i].masked = false;
      break;
    case kWriteAllMasks:
      for (int i = 0; i < kChannelsPerController; ++i) first[i].masked = (value >> i) & 1;
      break;
    default:  // command and request registers: the power-on command suits the cards
      break;
  }
}

uint8_t Dma::read_port(uint16_t port) {
  catch_up_requesters();
  if (port >= kPageFirst && port < kPageFirst + kPageCount) return pages_[port - kPageFirst];
  if (port < kFirstPorts) return read_register(0, static_cast<uint8_t>(port));
  if (port & 1) return 0xFF;  // the second controller decodes even ports only
  // Port 0xD4 gives index 0x0A, the single mask register.
  return read_register(1, static_cast<uint8_t>((port - kSecondBase) / 2));
}

void Dma::write_port(uint16_t port, uint8_t value) {
  // A card that has been moving bytes does so under the old programming up
  // to this instant.
  catch_up_requesters();
  if (port >= kPageFirst && port < kPageFirst + kPageCount) {
    pages_[port - kPageFirst] = value;
  } else if (port < kFirstPorts) {
    write_register(0, static_cast<uint8_t>(port), value);
  } else if (!(port & 1)) {
    write_register(1, static_cast<uint8_t>((port - kSecondBase) / 2), value);
  }
}

}  // namespace pc
