#pragma once

// Renders one pass of a song with our player and with the peer players, and
// reads their WAV output, for the comparisons.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "music/mod.h"
#include "music/sound.h"
#include "sounddev/sounddev.h"

namespace music_test {

// Samples centred on 0, full scale 1.
using Signal = std::vector<double>;

struct Rendering {
  Signal out;
  // Where each tick starts, and where it would start if a tempo change
  // counted only from the tick after the row that sets it (as openmpt123
  // does; xmp, like us, counts it in that row's first tick).
  std::vector<size_t> tick_starts, late_tempo_starts;

  // A sample index of ours on the late-tempo timeline.
  size_t late_tempo(size_t at) const {
    const size_t t =
        std::upper_bound(tick_starts.begin(), tick_starts.end(), at) - tick_starts.begin() - 1;
    return late_tempo_starts[t] + (at - tick_starts[t]);
  }
  size_t late_tempo_length() const {
    return late_tempo_starts.empty() ? 0 : late_tempo_starts.back();
  }
};

// One pass: from the first tick to the end of the last row before the song
// comes back to row 0 of position 0.
inline Rendering render_ours(const std::string& path, size_t limit = 50'000'000) {
  Rendering r;
  Signal& out = r.out;
  Song* song = Load_Mod_File(path.c_str());
  if (song == nullptr) return r;
  SongStatus* status = Start_Playing_Mod(song);
  std::vector<uint8_t> ring(65536);
  uint8_t* const kept = SoundBuffer[0];
  SoundBuffer[0] = ring.data();
  int32_t offset = 0;
  size_t late = 0;
  for (size_t calls = 0; out.size() < limit; ++calls) {
    const bool reads_row = (status->Ticks + 1) % status->Speed == 0;
    if (calls > 0 && reads_row && status->OrderNumber == 0 && status->PatternLine == 0) break;
    const int32_t from = offset;
    const uint8_t tempo_before = status->BPM;
    r.tick_starts.push_back(out.size());
    r.late_tempo_starts.push_back(late);
    offset = Get_Block_To_Play(0, status, offset);
    late += 111110 / (2 * tempo_before);
    for (int32_t i = from; i != offset; i = (i + 1) & 0xFFFF)
      out.push_back((ring[i] - 128) / 128.0);
  }
  SoundBuffer[0] = kept;
  std::free(status);
  Free_Mod_File(song);
  r.tick_starts.push_back(out.size());
  r.late_tempo_starts.push_back(late);
  return r;
}

inline bool have_program(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// 16-bit mono PCM WAV data; empty when the file is not one.
inline Signal read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Signal out;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = static_cast<uint8_t>(bytes[at + 4]) |
                          static_cast<uint8_t>(bytes[at + 5]) << 8 |
                          static_cast<uint8_t>(bytes[at + 6]) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 7])) << 24;
    if (std::string(&bytes[at], 4) == "data") {
      for (size_t i = at + 8; i + 1 < std::min<size_t>(bytes.size(), at + 8 + size); i += 2) {
        const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                               static_cast<uint8_t>(bytes[i + 1]) << 8);
        out.push_back(v / 32768.0);
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return out;
}

// 22222 Hz mono, no interpolation, no filters, ProTracker rules.
inline Signal render_openmpt(const std::string& path) {
  const std::string wav = path + ".wav";  // where --render puts it
  const std::string command =
      "openmpt123 -q --render --samplerate 22222 --channels 1 --no-float --filter 1 --ramping 0 "
      "--stereo 0 "
      "--dither 0 --ctl render.resampler.emulate_amiga=0 --ctl play.at_end=stop --output-type wav "
      "--force "
      "'" +
      path + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return read_wav(wav);
}

inline Signal render_xmp(const std::string& path) {
  const std::string wav = path + ".xmp.wav";
  const std::string command =
      "xmp --norc --nocmd -q -e protracker -f 22222 -m -i nearest -P 0 -d file -o '" + wav + "' '" +
      path + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return read_wav(wav);
}

}  // namespace music_test
