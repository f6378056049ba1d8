#include "pc/pit.h"

namespace pc {

namespace {
constexpr uint8_t kAccessLatch = 0;
constexpr uint8_t kReadBack = 3;

// Mode 3 keeps its output high for the larger half of an odd count.
int64_t high_half(uint32_t count) {
  return (count + 1) / 2;
}
int64_t low_half(uint32_t count) {
  return count / 2;
}
bool periodic(uint8_t mode) {
  return mode == 2 || mode == 3;
}
}  // namespace

Pit::Pit(PortBus& bus, Scheduler& scheduler, Pic& pic)
    : scheduler_(scheduler),
      pic_(pic),
      irq_timer_(scheduler, [this] { on_rise(); }),
      ports_(bus, kChannel0, 4, *this),
      port_b_mapping_(bus, kPortB, 1, *this) {
  // As the BIOS leaves it: channel 0 in mode 3 with count 65536 (18.2 Hz).
  channels_[0].counting = true;
  start_cycle(edge_now());
}

void Pit::start_cycle(int64_t start_edge) {
  Channel& c = channels_[0];
  c.fall_edge = start_edge + high_half(c.count);
  c.rise_edge = start_edge + c.count;
  irq_timer_.schedule(clock_edge_time(c.rise_edge, kHz));
}

void Pit::on_rise() {
  pic_.raise(kTimerLine);
  start_cycle(channels_[0].rise_edge);
}

int64_t Pit::counted_edges(const Channel& channel) const {
  int64_t edges = channel.counted;
  if (channel.counting && gate2_) {
    edges += edge_now() - clock_edges_by(channel.running_since, kHz);
  }
  return edges;
}

uint16_t Pit::current_value(int index) const {
  const Channel& c = channels_[index];
  if (!c.counting) return static_cast<uint16_t>(c.count);
  if (index == 2) return static_cast<uint16_t>(c.count - static_cast<uint64_t>(counted_edges(c)));
  // Channel 0: ticks left to the next interrupt; close enough for a channel
  // nobody reads back.
  return static_cast<uint16_t>(c.rise_edge - edge_now());
}

void Pit::command(uint8_t value) {
  const int index = value >> 6;
  if (index == kReadBack) return;
  Channel& c = channels_[index];
  const uint8_t access = (value >> 4) & 3;
  if (access == kAccessLatch) {
    if (!c.latched) {
      c.latch = current_value(index);
      c.latched = true;
      c.read_high_next = false;
    }
    return;
  }
  c.access = access;
  c.mode = (value >> 1) & 7;
  if (c.mode > 5) c.mode &= 3;  // modes 6 and 7 are aliases of 2 and 3
  c.write_high_next = false;
  c.read_high_next = false;
  c.latched = false;
  // A command byte stops the counter until its new count is written.
  c.counting = false;
  if (index == 0) irq_timer_.cancel();
}

void Pit::write_count(int index, uint8_t value) {
  Channel& c = channels_[index];
  uint16_t count16;
  if (c.access == 3) {
    if (!c.write_high_next) {
      c.write_low = value;
      c.write_high_next = true;
      return;
    }
    c.write_high_next = false;
    count16 = static_cast<uint16_t>(c.write_low | (value << 8));
  } else if (c.access == 1) {
    count16 = value;
  } else {
    count16 = static_cast<uint16_t>(value << 8);
  }
  c.count = count16 == 0 ? 65536u : count16;
  load(index);
}

void Pit::load(int index) {
  Channel& c = channels_[index];
  if (index == 0) {
    if (c.counting && periodic(c.mode)) {
      // Without a command byte the new count is taken at the next
      // half-period boundary (mode 3) or at the end of the period (mode 2);
      // the running half-period is not cut short.
      if (c.mode == 3 && edge_now() < c.fall_edge) {
        c.rise_edge = c.fall_edge + low_half(c.count);
        irq_timer_.schedule(clock_edge_time(c.rise_edge, kHz));
      }
      return;
    }
    c.counting = true;
    if (periodic(c.mode)) {
      start_cycle(edge_now());
    } else {
      irq_timer_.cancel();
    }
    return;
  }
  c.counting = true;
  c.counted = 0;
  c.running_since = scheduler_.now();
}

uint8_t Pit::read_port(uint16_t port) {
  if (port == kPortB) return port_b_;
  if (port == kCommand) return 0xFF;
  const int index = port - kChannel0;
  Channel& c = channels_[index];
  const uint16_t value = c.latched ? c.latch : current_value(index);
  uint8_t byte;
  if (c.access == 3) {
    byte = c.read_high_next ? static_cast<uint8_t>(value >> 8) : static_cast<uint8_t>(value);
    if (c.read_high_next) c.latched = false;
    c.read_high_next = !c.read_high_next;
  } else {
    byte = c.access == 1 ? static_cast<uint8_t>(value) : static_cast<uint8_t>(value >> 8);
    c.latched = false;
  }
  return byte;
}

void Pit::write_port(uint16_t port, uint8_t value) {
  if (port == kPortB) {
    const bool gate = value & kGate2;
    Channel& c = channels_[2];
    if (gate != gate2_ && c.counting) {
      if (gate) {
        c.running_since = scheduler_.now();
      } else {
        c.counted = counted_edges(c);
      }
    }
    gate2_ = gate;
    port_b_ = value & (kGate2 | kSpeakerData);
    return;
  }
  if (port == kCommand) {
    command(value);
  } else {
    write_count(port - kChannel0, value);
  }
}

}  // namespace pc
