#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/timed_pcm.h"
#include "pc/host.h"
#include "pc/time.h"

namespace host {

// The cards' sound on its way to the output device, placed by virtual time
// (TimedPcm): the n-th sample the device takes from the queue is the sound
// of virtual instant n / 48000 s, so where the device has got to in the
// queue is the instant the listener hears, whatever the device's clock.
//
// The queue is kept a depth ahead of the device. It starts at kMinDepth
// and doubles, up to kMaxDepth, when it runs low: at an underrun (the
// device finding less than it asks for), after which the device waits,
// silent, until the queue holds the new depth; and, at most once every
// kGrowEvery, when the device finds less than 1/kLowShare of the depth
// beyond what it asks for. After kQuietBeforeShrinking without either it
// shrinks back by kShrinkPerSecond. Frozen, the device plays silence and
// takes nothing.
class AudioQueue {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr pc::Time kMinDepth = 100 * pc::kMillisecond;
  static constexpr pc::Time kMaxDepth = 250 * pc::kMillisecond;
  static constexpr auto kQuietBeforeShrinking = std::chrono::seconds(10);
  static constexpr pc::Time kShrinkPerSecond = 2 * pc::kMillisecond;
  static constexpr int64_t kLowShare = 3;
  static constexpr auto kGrowEvery = std::chrono::seconds(1);

  // Null, and SDL's reason, when there is no audio device.
  static std::unique_ptr<AudioQueue> open(std::string& error);
  ~AudioQueue();
  AudioQueue(const AudioQueue&) = delete;
  AudioQueue& operator=(const AudioQueue&) = delete;

  void play(const pc::AudioBlock& block);
  // The machine has reached this instant: what no card can still hand over
  // for the time before it is silence.
  void reached(pc::Time time);
  void freeze(bool frozen);

  // The instant whose sound the device is playing: how far it has taken
  // from the queue, moved on between two of its requests by the wall clock
  // (never past what it took); while frozen, where it was when frozen.
  pc::Time played() const;
  // The instant up to which sound is queued.
  pc::Time queued_until() const;
  // Whether the device is taking sound (not waiting for the queue to fill,
  // nor frozen).
  bool playing() const;
  // How far ahead of the device the queue is to be kept now.
  pc::Time depth() const;
  // When the device last asked for sound; it asks even while it waits or
  // is frozen.
  Clock::time_point last_request() const;
  uint64_t underruns() const;
  // The deepest it has been kept.
  pc::Time largest_depth() const;

 private:
  explicit AudioQueue(SDL_AudioDeviceID device) : device_(device) {}
  static void request(void* self, Uint8* stream, int bytes);
  void fill(int16_t* out, int64_t wanted);
  void grow(Clock::time_point now);
  void adjust_depth(Clock::time_point now);
  void push(const std::vector<int16_t>& samples);
  pc::Time played_locked() const;

  SDL_AudioDeviceID device_ = 0;
  TimedPcm timeline_;
  // Before any sound, a card at the slowest rate it can be set to.
  pc::Time late_ = 0;

  // Shared with the device's thread.
  mutable std::mutex mutex_;
  std::vector<int16_t> ring_;  // kChannels values a sample
  size_t head_ = 0;            // index of the oldest sample
  int64_t held_ = 0;           // samples queued
  int64_t pushed_ = 0;         // samples ever queued
  int64_t taken_ = 0;          // samples the device has taken
  int64_t last_taken_ = 0;     // of them, at its last request
  Clock::time_point last_request_;
  int64_t depth_samples_ = 0;
  bool waiting_ = true;  // to reach the depth, before the first sound or after an underrun
  bool frozen_ = false;
  // What was playing when frozen: the device may still be playing what it
  // took last, but the listener has moved no further.
  pc::Time frozen_at_ = 0;
  uint64_t underruns_ = 0;
  int64_t largest_ = 0;
  Clock::time_point last_growth_;
  Clock::time_point last_shrink_;
};

}  // namespace host
