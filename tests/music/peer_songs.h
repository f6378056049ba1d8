#pragma once

// Pieces of the songs that the tests play against other players.

#include "mod_builder.h"

namespace music_test {

// A square wave, 16 bytes a period, starting high; unlooped unless given
// a loop length.
inline Instrument square(size_t size, uint8_t volume = 64, uint16_t loop_words = 0) {
  return {.name = {},
          .data = make_sample(size, [](size_t i) { return i % 16 < 8 ? 100 : -100; }),
          .volume = volume,
          .loop_start_words = 0,
          .loop_length_words = loop_words ? loop_words : uint16_t{1}};
}

// Speed and tempo changes through pattern 0 on channels 1 to 3: tempo 125,
// speed 3, tempo 32, tempo 255, speed 10 with tempo 150 in one row, speed
// 2, tempo 80. One of them is 0x20 or more, so the file reads as a tracker
// of the kind whose rules we follow.
inline void add_speed_and_tempo_changes(ModBuilder& mod) {
  mod.cell(0, 0, 1, {.effect = 0xF, .parameter = 0x7D});
  mod.cell(0, 8, 1, {.effect = 0xF, .parameter = 0x03});
  mod.cell(0, 16, 1, {.effect = 0xF, .parameter = 0x20});
  mod.cell(0, 20, 1, {.effect = 0xF, .parameter = 0xFF});
  mod.cell(0, 24, 1, {.effect = 0xF, .parameter = 0x0A});
  mod.cell(0, 24, 2, {.effect = 0xF, .parameter = 0x96});
  mod.cell(0, 40, 3, {.effect = 0xF, .parameter = 0x02});
  mod.cell(0, 48, 3, {.effect = 0xF, .parameter = 0x50});
}

}  // namespace music_test
