#include "host/timed_pcm.h"

#include <algorithm>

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

pc::Time TimedPcm::next_instant() const {
  return pc::clock_edge_time(static_cast<int64_t>(frames()), kRate);
}

void TimedPcm::hold_until(const std::array<int16_t, kChannels>& sample, pc::Time end) {
  while (next_instant() < end) pending_.insert(pending_.end(), sample.begin(), sample.end());
}

void TimedPcm::release_held(pc::Time limit) {
  if (!held_) return;
  hold_until(held_->sample, std::min(held_->end, limit));
  held_.reset();
}

void TimedPcm::silence_before(pc::Time time) {
  release_held(time);
  hold_until({}, time);
}

void TimedPcm::add(const pc::AudioBlock& block) {
  const size_t bytes_per_sample = block.channels * (block.bits / 8u);
  const size_t samples = bytes_per_sample == 0 ? 0 : block.data.size() / bytes_per_sample;
  if (block.rate == 0 || samples == 0) return;
  silence_before(block.start);
  for (size_t j = 0; j < samples; ++j) {
    // The card holds sample j until the next one: every output instant
    // before then takes it.
    const pc::Time end = block.start + pc::clock_edge_time(static_cast<int64_t>(j) + 1, block.rate);
    std::array<int16_t, kChannels> sample;
    for (int c = 0; c < kChannels; ++c) sample[c] = sample_at(block, j, c);
    if (j + 1 < samples) {
      hold_until(sample, end);
    } else {
      // Timed by the card's rate rounded to a whole number, the last
      // sample may seem to end a fraction of a sample after the next
      // block begins by the card's own clock: it ends where that begins.
      held_ = Held{sample, end};
    }
  }
}

void TimedPcm::end_at(uint64_t frames) {
  release_held(pc::kNever);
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
