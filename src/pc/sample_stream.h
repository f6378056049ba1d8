#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "pc/dma.h"
#include "pc/host.h"
#include "pc/scheduler.h"
#include "pc/time.h"

namespace pc {

// A sample clock of numerator / denominator Hz (a crystal and its divider,
// or the DSP's microsecond time constant). Edge k lies at the first
// picosecond at or after k * denominator / numerator seconds, counted from
// power-on, so every instant is exact however long the clock runs.
struct SampleClock {
  int64_t numerator = 1;
  int64_t denominator = 1;

  Time edge_time(int64_t k) const { return clock_edge_time(k * denominator, numerator); }
  // Index of the last edge at or before t.
  int64_t edges_by(Time t) const { return clock_edges_by(t, numerator) / denominator; }
  int64_t first_edge_from(Time t) const {
    const int64_t k = edges_by(t);
    return edge_time(k) == t ? k : k + 1;
  }
  uint32_t rounded_hz() const {
    return static_cast<uint32_t>((numerator + denominator / 2) / denominator);
  }
  bool operator==(const SampleClock&) const = default;
};

// The part of a sound card that moves samples through its DMA channel: at
// every edge of the sample clock one sample (all its bytes) is fetched and
// played, or recorded and stored. Played samples go to the host with the
// time of their edge. After each block of samples the card is told, at the
// edge of the block's last sample. Samples are moved lazily: when the card
// or the DMA controller is touched, at each block end, and every few
// hundred samples so that the host hears the sound as it is played.
class SampleStream {
 public:
  struct Format {
    SampleClock clock;
    int channel = 0;       // DMA channel, or -1 when none is wired
    uint8_t bits = 8;      // 8: unsigned bytes, 16: signed little-endian
    uint8_t channels = 1;  // interleaved when 2
    bool capture = false;  // card to memory
    int64_t block_samples = 1;
  };

  static constexpr int64_t kFlushSamples = 512;

  // on_block_end runs after the last sample of each block has moved.
  SampleStream(Scheduler& scheduler, Dma& dma, Host& host, std::function<void()> on_block_end);

  void start(const Format& format);
  void stop();
  bool running() const { return running_; }
  // A muted card still moves its samples but plays silence.
  void set_muted(bool muted) { muted_ = muted; }
  void catch_up();

  const Format& format() const { return format_; }
  // Samples left in the current block.
  int64_t block_left() const { return block_left_; }

 private:
  size_t frame_bytes() const { return size_t{format_.bits} / 8 * format_.channels; }
  uint8_t silence() const { return format_.bits == 8 ? 0x80 : 0x00; }
  void move(int64_t samples);
  void schedule();

  Scheduler& scheduler_;
  Dma& dma_;
  Host& host_;
  std::function<void()> on_block_end_;
  Timer timer_;
  Format format_;
  bool running_ = false;
  bool muted_ = false;
  int64_t next_edge_ = 0;  // edge of the next sample to move
  int64_t block_left_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace pc
