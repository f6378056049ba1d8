#pragma once

// The song the section tests and the program's runs play, built in code,
// on six channels at 50 ticks a second. Positions 0 and 1 (3 ticks a row)
// sound the interference's four trigger samples, each fading by set
// volume, late enough that the 110 ticks the program mixes ahead before
// the card starts have not passed them. Every later position (a tick a
// row) strikes the dance's sample 11 on channel 5 once, until position 20
// ends the dance. A looped square wave on channel 0 sounds throughout.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "music/mod_builder.h"

namespace show_song {

inline constexpr int kChannels = 6;
inline constexpr int kTriggerRows = 64;  // rows of positions 0 and 1
inline constexpr int kTriggerSpeed = 3;
inline constexpr int kDanceRows = 16;  // rows of every later position
inline constexpr int kLength = 21;     // position 20 exists: the dance ends there
inline constexpr int kPeriod = 428;

struct Trigger {
  int position, row, channel, sample;
};
// In the order the interference meets them.
inline constexpr Trigger kTriggers[] = {
    {0, 54, 3, 6}, {1, 14, 3, 5}, {1, 34, 2, 4}, {1, 54, 3, 17}};
inline constexpr int kStrikeSample = 11;
inline constexpr int kStrikeChannel = 5;

// Ticks played before the given row of a position.
inline int64_t Ticks_Before(int32_t position, int32_t row) {
  if (position < 2) return (position * kTriggerRows + row) * kTriggerSpeed;
  return 2 * kTriggerRows * kTriggerSpeed + (position - 2) * kDanceRows + row;
}

inline music_test::ModBuilder Build() {
  music_test::ModBuilder mod("6CHN", kChannels);
  mod.instruments[0].data = music_test::make_sample(64, [](size_t i) { return i < 32 ? 40 : -40; });
  mod.instruments[0].loop_length_words = 32;
  // Unlooped, so that each ends by itself: a trigger sounds about 0.48 s
  // (8 rows), a strike 0.24 s (12 rows).
  uint32_t seed = 99;
  auto noise = [&seed](size_t) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>(seed >> 25) - 64;
  };
  for (const Trigger& t : kTriggers) {
    mod.instruments[t.sample - 1].data = music_test::make_sample(4000, noise);
    mod.instruments[t.sample - 1].volume = 62;
  }
  mod.instruments[kStrikeSample - 1].data = music_test::make_sample(2000, noise);
  mod.instruments[kStrikeSample - 1].volume = 64;

  mod.length = kLength;
  for (int position = 0; position < kLength; ++position) {
    mod.orders[position] = static_cast<uint8_t>(position < 2 ? position : 2);
  }
  mod.cell(0, 0, 0, {1, kPeriod, 0xF, kTriggerSpeed});
  for (const Trigger& t : kTriggers) {
    mod.cell(t.position, t.row, t.channel, {t.sample, kPeriod, 0, 0});
    // Loud for a row, then fading over the rest: the noise follows.
    for (int k = 1; k < 8; ++k) mod.cell(t.position, t.row + k, t.channel, {0, 0, 0xC, 62 - 8 * k});
  }
  mod.cell(2, 0, 0, {0, 0, 0xF, 1});
  mod.cell(2, 0, kStrikeChannel, {kStrikeSample, kPeriod, 0, 0});
  mod.cell(2, kDanceRows - 1, 0, {0, 0, 0xD, 0});
  return mod;
}

inline void Write(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = Build().bytes();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace show_song
