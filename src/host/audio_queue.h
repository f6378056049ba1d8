#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/wav_file.h"
#include "pc/host.h"

namespace host {

// The sound card's samples, converted to the output device's format and
// rate, through SDL's queue. The device starts once a little is queued, so
// that the blocks' uneven arrival does not drain it; when the queue has run
// dry by the time a block comes, that is an underrun: counted, and the
// device waits for the queue to fill again.
class AudioQueue {
 public:
  static constexpr int kPrimeMilliseconds = 80;

  // Null, and SDL's reason, when there is no audio device.
  static std::unique_ptr<AudioQueue> open(std::string& error);
  ~AudioQueue();
  AudioQueue(const AudioQueue&) = delete;
  AudioQueue& operator=(const AudioQueue&) = delete;

  void play(const pc::AudioBlock& block);
  // Frozen, the device plays nothing and the queue keeps what it holds.
  void freeze(bool frozen);
  uint64_t underruns() const { return underruns_; }
  // Whether the device is playing, and how much it has yet to play.
  bool playing() const { return playing_; }
  int64_t queued_microseconds() const;

 private:
  AudioQueue(SDL_AudioDeviceID device, const SDL_AudioSpec& format)
      : device_(device), device_format_(format) {}
  bool convert_from(const WavFile::Format& format);
  uint32_t bytes_per_second() const;
  void queue_converted();

  SDL_AudioDeviceID device_;
  SDL_AudioSpec device_format_;
  SDL_AudioStream* stream_ = nullptr;
  WavFile::Format source_;
  std::vector<uint8_t> converted_;
  bool playing_ = false;
  bool frozen_ = false;
  uint64_t underruns_ = 0;
};

}  // namespace host
