#pragma once

// Songs for the pump's tests, and the same song mixed on its own: what the
// card must play.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/tavimor.h"
#include "music/mod.h"
#include "music/mod_builder.h"
#include "music/song_state.h"
#include "music/sound.h"
#include "pc/machine.h"
#include "services/timer.h"
#include "sounddev/sounddev.h"

namespace pump_test {

// A song whose every tick sounds different: a long looped noise sample, a
// new note on every row of every channel. A tempo of 0 keeps the default;
// any other is set on the first row.
inline std::string write_song(const std::string& path, int patterns = 2, int tempo = 0,
                              int channels = 4) {
  music_test::ModBuilder mod(channels == 4 ? "M.K." : std::to_string(channels) + "CHN", channels);
  uint32_t seed = 12345;
  mod.instruments[0].data = music_test::make_sample(20000, [&](size_t) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>(seed >> 24) - 128;
  });
  mod.instruments[0].loop_start_words = 0;
  mod.instruments[0].loop_length_words = 10000;
  mod.length = static_cast<uint8_t>(patterns);
  for (int pattern = 0; pattern < patterns; ++pattern) mod.orders[pattern] = pattern;
  static const int kPeriods[] = {428, 381, 339, 320, 285, 254, 226, 214};
  for (int pattern = 0; pattern < patterns; ++pattern) {
    for (int row = 0; row < 64; ++row) {
      for (int channel = 0; channel < channels; ++channel) {
        const bool tempo_cell = tempo != 0 && pattern == 0 && row == 0 && channel == 0;
        mod.cell(pattern, row, channel,
                 {1, kPeriods[(row * 3 + channel * 5 + pattern) % 8], tempo_cell ? 0xF : 0xC,
                  tempo_cell ? tempo : 16 + 8 * (channel % 4)});
      }
    }
  }
  return mod.write(path);
}

// The song mixed on its own from its start, tick after tick, into a ring of
// our own.
inline std::vector<uint8_t> mix_alone(const std::string& path, int ticks) {
  std::vector<uint8_t> ring(0x10000), out;
  struct Song* song = Load_Mod_File(path.c_str());
  struct SongStatus* status = Start_Playing_Mod(song);
  SoundBuffer[0] = ring.data();
  int32_t offset = 0;
  for (int i = 0; i < ticks; ++i) {
    const int32_t next = Get_Block_To_Play(0, status, offset);
    for (int32_t o = offset; o != next; o = (o + 1) & 0xFFFF) out.push_back(ring[o]);
    offset = next;
  }
  SoundBuffer[0] = nullptr;
  std::free(status);
  Free_Mod_File(song);
  return out;
}

// What the card played, byte after byte.
struct AudioRecorder : pc::Host {
  std::vector<uint8_t> bytes;
  void audio(const pc::AudioBlock& block) override {
    bytes.insert(bytes.end(), block.data.begin(), block.data.end());
  }
};

// What the pump does for main: the song prepared, the timer re-measured,
// the card started.
inline void start_music(const std::string& path) {
  Install_Sync_Timer();
  Load_And_Prepare_Song(path.c_str());
  Install_Sync_Timer();
  Playing = static_cast<boolean>(Go_Sound(0));
}

}  // namespace pump_test
