/*
 * Moves samples between the DMA channel and the host in batches computed from elapsed clock edges.
 * start() fixes the first edge and the block length, and schedule() arms the timer for the next
 * batch. catch_up() moves whatever is due, runs the callback at each block end and re-arms the
 * timer while the stream runs.
 */
#include "pc/sample_stream.h"

#include <algorithm>

namespace pc {

SampleStream::SampleStream(Scheduler& scheduler, Dma& dma, Host& host,
                           std::function<void()> on_block_end)
    : scheduler_(scheduler),
      dma_(dma),
      host_(host),
      on_block_end_(std::move(on_block_end)),
      timer_(scheduler, [this] { catch_up(); }) {}

void SampleStream::start(const Format& format) {
  format_ = format;
  // A block of zero samples could end again and again without time advancing.
  format_.block_samples = std::max<int64_t>(format.block_samples, 1);
  running_ = true;
  next_edge_ = format_.clock.first_edge_from(scheduler_.now());
  block_left_ = format_.block_samples;
  schedule();
}

void SampleStream::stop() {
  running_ = false;
  timer_.cancel();
}

void SampleStream::catch_up() {
  while (running_) {
    // Both ends count: with next_edge_ at 100 and edge 103 the last one reached, 4 samples are
    // due.
    const int64_t due = format_.clock.edges_by(scheduler_.now()) - next_edge_ + 1;
    if (due <= 0) break;
    const int64_t samples = std::min(due, block_left_);
    move(samples);
    block_left_ -= samples;
    if (block_left_ == 0) {
      block_left_ = format_.block_samples;
      on_block_end_();  // may stop the stream or start another
    }
  }
  if (running_) schedule();
}

void SampleStream::move(int64_t samples) {
  const Time start = format_.clock.edge_time(next_edge_);
  next_edge_ += samples;
  bytes_.assign(static_cast<size_t>(samples) * frame_bytes(), silence());
  // A channel that serves fewer requests (masked, or a single transfer that
  // has ended) leaves the card playing silence; its clock runs on.
  const size_t served = dma_.transfer(format_.channel, bytes_);
  if (format_.capture) return;
  if (muted_) {
    std::fill(bytes_.begin(), bytes_.end(), silence());
  } else {
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(served), bytes_.end(), silence());
  }
  host_.audio(
      AudioBlock{start, format_.clock.rounded_hz(), format_.bits, format_.channels, bytes_});
}

void SampleStream::schedule() {
  const int64_t ahead = std::min(block_left_, kFlushSamples);
  // The timer fires on the batch's last sample: 1000 samples left from edge 0 give edge 511, then
  // edge 999.
  timer_.schedule(format_.clock.edge_time(next_edge_ + ahead - 1));
}

}  // namespace pc
