#include "host/audio_queue.h"

namespace host {

namespace {

constexpr int kDeviceRate = 48000;
constexpr Uint16 kDeviceBufferSamples = 1024;

}  // namespace

std::unique_ptr<AudioQueue> AudioQueue::open(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = kDeviceRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kDeviceBufferSamples;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::unique_ptr<AudioQueue>(new AudioQueue(device, have));
}

AudioQueue::~AudioQueue() {
  SDL_CloseAudioDevice(device_);
  if (stream_) SDL_FreeAudioStream(stream_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioQueue::convert_from(const WavFile::Format& format) {
  if (stream_ && format == source_) return true;
  if (stream_) {
    // What the old format still holds plays before the new one.
    SDL_AudioStreamFlush(stream_);
    queue_converted();
    SDL_FreeAudioStream(stream_);
  }
  source_ = format;
  stream_ = SDL_NewAudioStream(format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB, format.channels,
                               static_cast<int>(format.rate), device_format_.format,
                               device_format_.channels, device_format_.freq);
  return stream_ != nullptr;
}

void AudioQueue::play(const pc::AudioBlock& block) {
  if (block.rate == 0 || block.data.empty()) return;
  if (!convert_from({block.rate, block.bits, block.channels})) return;
  if (playing_ && SDL_GetQueuedAudioSize(device_) == 0) {
    ++underruns_;
    playing_ = false;
    SDL_PauseAudioDevice(device_, 1);
  }
  SDL_AudioStreamPut(stream_, block.data.data(), static_cast<int>(block.data.size()));
  queue_converted();
  const Uint32 prime_bytes = bytes_per_second() * kPrimeMilliseconds / 1000;
  if (!playing_ && SDL_GetQueuedAudioSize(device_) >= prime_bytes) {
    playing_ = true;
    SDL_PauseAudioDevice(device_, frozen_ ? 1 : 0);
  }
}

void AudioQueue::freeze(bool frozen) {
  frozen_ = frozen;
  if (playing_) SDL_PauseAudioDevice(device_, frozen ? 1 : 0);
}

uint32_t AudioQueue::bytes_per_second() const {
  return static_cast<uint32_t>(device_format_.freq) * device_format_.channels *
         SDL_AUDIO_BITSIZE(device_format_.format) / 8;
}

int64_t AudioQueue::queued_microseconds() const {
  return static_cast<int64_t>(SDL_GetQueuedAudioSize(device_)) * 1'000'000 / bytes_per_second();
}

void AudioQueue::queue_converted() {
  converted_.resize(static_cast<size_t>(SDL_AudioStreamAvailable(stream_)));
  const int got =
      SDL_AudioStreamGet(stream_, converted_.data(), static_cast<int>(converted_.size()));
  if (got > 0) SDL_QueueAudio(device_, converted_.data(), static_cast<Uint32>(got));
}

}  // namespace host
