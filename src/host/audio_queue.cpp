#include "host/audio_queue.h"

#include <algorithm>
#include <cstring>

#include "pc/sample_stream.h"

namespace host {

namespace {

constexpr Uint16 kDeviceBufferSamples = 1024;
constexpr int kChannels = TimedPcm::kChannels;
// Room for the deepest queue, with the frames and the sound still to come
// that the machine may run ahead by; it grows if ever that is not enough.
constexpr size_t kRingSamples = 2 * TimedPcm::kRate;
// The slowest rate a card can be set to (a Sound Blaster time constant
// of 0).
constexpr uint32_t kSlowestCardRate = 1'000'000 / 256;

// A card hands over what it played at least every kFlushSamples of its
// samples: that long after an instant, sound may still come for it.
pc::Time lateness(uint32_t rate) {
  return pc::clock_edge_time(pc::SampleStream::kFlushSamples, rate) + pc::kMillisecond;
}

int64_t samples_in(pc::Time time) {
  return pc::clock_edges_by(time, TimedPcm::kRate);
}

}  // namespace

std::unique_ptr<AudioQueue> AudioQueue::open(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<AudioQueue> queue(new AudioQueue(0));
  SDL_AudioSpec want{};
  want.freq = TimedPcm::kRate;
  want.format = AUDIO_S16SYS;
  want.channels = kChannels;
  want.samples = kDeviceBufferSamples;
  want.callback = request;
  want.userdata = queue.get();
  // SDL converts to whatever the device takes: the queue's samples stay
  // 1/48000 s of virtual time each.
  queue->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (queue->device_ == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  queue->late_ = lateness(kSlowestCardRate);
  queue->ring_.resize(kRingSamples * kChannels);
  queue->depth_samples_ = queue->largest_ = samples_in(kMinDepth);
  queue->last_request_ = queue->last_growth_ = queue->last_shrink_ = Clock::now();
  // The device always runs: it asks for sound even while there is none to
  // give, which keeps the position it reports alive.
  SDL_PauseAudioDevice(queue->device_, 0);
  return queue;
}

AudioQueue::~AudioQueue() {
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioQueue::play(const pc::AudioBlock& block) {
  if (block.rate == 0) return;
  late_ = lateness(block.rate);
  timeline_.add(block);
  push(timeline_.take());
}

void AudioQueue::reached(pc::Time time) {
  timeline_.silence_before(time - late_);
  push(timeline_.take());
}

void AudioQueue::push(const std::vector<int16_t>& samples) {
  const int64_t count = static_cast<int64_t>(samples.size()) / kChannels;
  if (count == 0) return;
  const std::lock_guard lock(mutex_);
  const size_t capacity = ring_.size() / kChannels;
  if (static_cast<size_t>(held_ + count) > capacity) {
    std::vector<int16_t> larger(2 * (capacity + static_cast<size_t>(count)) * kChannels);
    for (int64_t i = 0; i < held_; ++i) {
      const size_t from = (head_ + static_cast<size_t>(i)) % capacity;
      std::memcpy(&larger[static_cast<size_t>(i) * kChannels], &ring_[from * kChannels],
                  kChannels * sizeof(int16_t));
    }
    ring_.swap(larger);
    head_ = 0;
  }
  const size_t size = ring_.size() / kChannels;
  for (int64_t i = 0; i < count; ++i) {
    const size_t to = (head_ + static_cast<size_t>(held_ + i)) % size;
    std::memcpy(&ring_[to * kChannels], &samples[static_cast<size_t>(i) * kChannels],
                kChannels * sizeof(int16_t));
  }
  held_ += count;
  pushed_ += count;
}

void AudioQueue::request(void* self, Uint8* stream, int bytes) {
  auto* queue = static_cast<AudioQueue*>(self);
  queue->fill(reinterpret_cast<int16_t*>(stream),
              bytes / static_cast<int>(sizeof(int16_t)) / kChannels);
}

void AudioQueue::fill(int16_t* out, int64_t wanted) {
  const Clock::time_point now = Clock::now();
  const std::lock_guard lock(mutex_);
  int64_t give = 0;
  if (!frozen_) {
    if (waiting_ && held_ >= depth_samples_) waiting_ = false;
    if (!waiting_) {
      give = std::min(wanted, held_);
      if (give < wanted) {
        // Ran dry: what is left plays, then silence until the queue is
        // deep enough not to run dry again at once.
        ++underruns_;
        waiting_ = true;
        grow(now);
      } else if ((held_ - wanted) * kLowShare < depth_samples_ &&
                 now - last_growth_ >= kGrowEvery) {
        // Nearly dry: the machine fell behind by most of the depth.
        grow(now);
      }
    }
  }
  const size_t size = ring_.size() / kChannels;
  for (int64_t i = 0; i < give; ++i) {
    std::memcpy(&out[i * kChannels], &ring_[((head_ + static_cast<size_t>(i)) % size) * kChannels],
                kChannels * sizeof(int16_t));
  }
  std::memset(&out[give * kChannels], 0,
              static_cast<size_t>(wanted - give) * kChannels * sizeof(int16_t));
  head_ = (head_ + static_cast<size_t>(give)) % size;
  held_ -= give;
  last_taken_ = taken_;
  taken_ += give;
  last_request_ = now;
  adjust_depth(now);
}

void AudioQueue::grow(Clock::time_point now) {
  depth_samples_ = std::min(2 * depth_samples_, samples_in(kMaxDepth));
  largest_ = std::max(largest_, depth_samples_);
  last_growth_ = now;
}

void AudioQueue::adjust_depth(Clock::time_point now) {
  if (now - last_growth_ < kQuietBeforeShrinking) {
    last_shrink_ = now;
    return;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - last_shrink_);
  if (seconds.count() == 0) return;
  last_shrink_ += seconds;
  depth_samples_ = std::max(depth_samples_ - samples_in(kShrinkPerSecond * seconds.count()),
                            samples_in(kMinDepth));
}

void AudioQueue::freeze(bool frozen) {
  const std::lock_guard lock(mutex_);
  if (frozen) frozen_at_ = played_locked();
  frozen_ = frozen;
}

pc::Time AudioQueue::played() const {
  const std::lock_guard lock(mutex_);
  return frozen_ ? frozen_at_ : played_locked();
}

pc::Time AudioQueue::played_locked() const {
  const auto since =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - last_request_);
  const int64_t moved = pc::clock_edges_by(since.count() * pc::kNanosecond, TimedPcm::kRate);
  return pc::clock_edge_time(std::min(last_taken_ + moved, taken_), TimedPcm::kRate);
}

pc::Time AudioQueue::queued_until() const {
  const std::lock_guard lock(mutex_);
  return pc::clock_edge_time(pushed_, TimedPcm::kRate);
}

bool AudioQueue::playing() const {
  const std::lock_guard lock(mutex_);
  return !waiting_ && !frozen_;
}

pc::Time AudioQueue::depth() const {
  const std::lock_guard lock(mutex_);
  return pc::clock_edge_time(depth_samples_, TimedPcm::kRate);
}

AudioQueue::Clock::time_point AudioQueue::last_request() const {
  const std::lock_guard lock(mutex_);
  return last_request_;
}

uint64_t AudioQueue::underruns() const {
  const std::lock_guard lock(mutex_);
  return underruns_;
}

pc::Time AudioQueue::largest_depth() const {
  const std::lock_guard lock(mutex_);
  return pc::clock_edge_time(largest_, TimedPcm::kRate);
}

}  // namespace host
