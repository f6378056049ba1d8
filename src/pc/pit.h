#pragma once

#include <cstdint>

#include "pc/pic.h"
#include "pc/port_bus.h"
#include "pc/scheduler.h"

namespace pc {

// The 8254 interval timer with the channel 2 gate of port 0x61. Channel 0
// drives IRQ 0 (modes 2 and 3); channel 2 is the program's stopwatch (modes
// 0 and 4, counting only while its gate is set). Channel 1 (memory refresh)
// accepts its programming and does nothing.
class Pit : public PortDevice {
 public:
  static constexpr int64_t kHz = 1193182;
  static constexpr uint16_t kChannel0 = 0x40;
  static constexpr uint16_t kChannel2 = 0x42;
  static constexpr uint16_t kCommand = 0x43;
  static constexpr uint16_t kPortB = 0x61;
  static constexpr uint8_t kGate2 = 0x01;
  static constexpr uint8_t kSpeakerData = 0x02;
  static constexpr uint8_t kOut2 = 0x20;
  static constexpr uint8_t kTimerLine = 0;

  Pit(PortBus& bus, Scheduler& scheduler, Pic& pic);

  // Reload value of a channel (1 to 65536) and whether it is counting.
  uint32_t reload(int channel) const { return channels_[channel].count; }
  bool counting(int channel) const { return channels_[channel].counting; }
  uint8_t mode(int channel) const { return channels_[channel].mode; }
  // Instant of channel 0's next IRQ, or kNever.
  Time next_interrupt() const { return irq_timer_.due(); }

  uint8_t read_port(uint16_t port) override;
  void write_port(uint16_t port, uint8_t value) override;

 private:
  struct Channel {
    uint8_t mode = 3;
    uint8_t access = 3;  // 1 low byte, 2 high byte, 3 low then high
    bool write_high_next = false;
    bool read_high_next = false;
    uint8_t write_low = 0;
    bool latched = false;
    uint16_t latch = 0;
    uint32_t count = 65536;
    bool counting = false;
    // Stopwatch channels: clock edges counted while the gate was set, and
    // the instant the gate (or the load) last started the count.
    int64_t counted = 0;
    Time running_since = 0;
    // Periodic channel 0: clock edges of the next falling and rising output.
    int64_t fall_edge = 0;
    int64_t rise_edge = 0;
  };

  void command(uint8_t value);
  void write_count(int index, uint8_t value);
  void load(int index);
  void start_cycle(int64_t start_edge);
  void on_rise();
  uint16_t current_value(int index) const;
  int64_t counted_edges(const Channel& channel) const;
  int64_t edge_now() const { return clock_edges_by(scheduler_.now(), kHz); }

  Scheduler& scheduler_;
  Pic& pic_;
  Channel channels_[3];
  bool gate2_ = false;
  uint8_t port_b_ = 0;
  Timer irq_timer_;
  PortMapping ports_;
  PortMapping port_b_mapping_;
};

}  // namespace pc
