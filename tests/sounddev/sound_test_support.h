#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/host.h"
#include "pc/machine.h"
#include "pc/port_bus.h"

namespace sound_test {

// A host that keeps what the cards played and what the program printed.
class RecordingHost : public pc::Host {
 public:
  struct Played {
    pc::Time start;
    uint32_t rate;
    uint8_t bits;
    uint8_t channels;
    std::vector<uint8_t> data;
  };

  void audio(const pc::AudioBlock& block) override {
    blocks.push_back({block.start, block.rate, block.bits, block.channels,
                      std::vector<uint8_t>(block.data.begin(), block.data.end())});
  }

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> all;
    for (const Played& b : blocks) all.insert(all.end(), b.data.begin(), b.data.end());
    return all;
  }

  std::vector<Played> blocks;
};

// Sits in front of a device on some of its ports and records every write
// before passing it on.
class PortSpy : public pc::PortDevice {
 public:
  PortSpy(pc::PortBus& bus, uint16_t first, uint16_t count, pc::PortDevice& device)
      : device_(device), mapping_(bus, first, count, *this) {}

  uint8_t read_port(uint16_t port) override { return device_.read_port(port); }
  void write_port(uint16_t port, uint8_t value) override {
    writes.emplace_back(port, value);
    device_.write_port(port, value);
  }

  std::vector<std::pair<uint16_t, uint8_t>> writes;

 private:
  pc::PortDevice& device_;
  pc::PortMapping mapping_;
};

}  // namespace sound_test
