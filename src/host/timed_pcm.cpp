#include "host/timed_pcm.h"

#include "pc/time.h"

namespace host {

namespace {

int16_t sample_at(const pc::AudioBlock& block, size_t index, int channel) {
  const size_t at = index * block.channels + static_cast<size_t>(channel % block.channels);
  if (block.bits == 8) return static_cast<int16_t>((block.data[at] - 0x80) * 256);
  const size_t byte = 2 * at;
  return static_cast<int16_t>(block.data[byte] | block.data[byte + 1] << 8);
}

}  // namespace

void TimedPcm::silence_before(pc::Time time) {
  while (pc::clock_edge_time(static_cast<int64_t>(frames()), kRate) < time) {
    pending_.insert(pending_.end(), kChannels, 0);
  }
}

void TimedPcm::add(const pc::AudioBlock& block) {
  const size_t bytes_per_sample = block.channels * (block.bits / 8u);
  if (block.rate == 0 || bytes_per_sample == 0) return;
  silence_before(block.start);
  const size_t samples = block.data.size() / bytes_per_sample;
  for (size_t j = 0; j < samples; ++j) {
    // The card holds sample j until the next one: every output instant
    // before then takes it.
    const pc::Time end = block.start + pc::clock_edge_time(static_cast<int64_t>(j) + 1, block.rate);
    while (pc::clock_edge_time(static_cast<int64_t>(frames()), kRate) < end) {
      for (int c = 0; c < kChannels; ++c) pending_.push_back(sample_at(block, j, c));
    }
  }
}

void TimedPcm::end_at(uint64_t frames) {
  if (frames < taken_) return;
  pending_.resize(static_cast<size_t>(frames - taken_) * kChannels, 0);
}

std::vector<int16_t> TimedPcm::take() {
  taken_ += pending_.size() / kChannels;
  std::vector<int16_t> out;
  out.swap(pending_);
  return out;
}

}  // namespace host
