#pragma once

#include <array>
#include <cstdint>

#include "pc/zeroed.h"

namespace pc {

// A device that answers on I/O ports.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t read_port(uint16_t port) = 0;
  virtual void write_port(uint16_t port, uint8_t value) = 0;
};

// The ISA I/O space. A port nobody decodes reads 0xFF, as a floating bus does.
class PortBus {
 public:
  uint8_t read(uint16_t port) {
    PortDevice* device = (*devices_)[port];
    return device ? device->read_port(port) : 0xFF;
  }
  void write(uint16_t port, uint8_t value) {
    PortDevice* device = (*devices_)[port];
    if (device) device->write_port(port, value);
  }

 private:
  friend class PortMapping;
  // All bytes zero: every port undecoded, the null pointer on our ABI.
  Zeroed<std::array<PortDevice*, 65536>> devices_;
};

// Claims a range of ports for a device for as long as it lives.
class PortMapping {
 public:
  PortMapping(PortBus& bus, uint16_t first, uint16_t count, PortDevice& device)
      : bus_(bus), first_(first), count_(count) {
    for (uint32_t p = first_; p < uint32_t{first_} + count_; ++p) (*bus_.devices_)[p] = &device;
  }
  ~PortMapping() {
    for (uint32_t p = first_; p < uint32_t{first_} + count_; ++p) (*bus_.devices_)[p] = nullptr;
  }
  PortMapping(const PortMapping&) = delete;
  PortMapping& operator=(const PortMapping&) = delete;

 private:
  PortBus& bus_;
  uint16_t first_;
  uint16_t count_;
};

}  // namespace pc
