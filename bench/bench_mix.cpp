// The mixer's speed on a 6-channel song, in output samples per second and
// against the card's real time.
// The song is left at /tmp/bench_mix_6chn.mod for other players to render;
// openmpt123 at the same rate, many passes to make its start-up small:
//   time openmpt123 -q --batch --samplerate 22222 --channels 1 --no-float
//     --filter 1 --ramping 0 --stereo 0 --dither 0
//     --ctl render.resampler.emulate_amiga=0 --ctl play.at_end=stop
//     --repeat 99 --stdout /tmp/bench_mix_6chn.mod >/dev/null
// gives 100 passes of 340992 samples.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "music/mod.h"
#include "music/mod_builder.h"
#include "music/sound.h"
#include "pc/machine.h"
#include "sounddev/sounddev.h"

namespace {

using music_test::Cell;
using music_test::Instrument;
using music_test::ModBuilder;

// Six channels busy all the time: looped and unlooped samples, notes every
// two rows, slides, set volume, a tempo change and two positions.
ModBuilder busy_song() {
  ModBuilder mod("6CHN", 6);
  mod.length = 2;
  mod.orders = {0, 1};
  for (int i = 0; i < 6; ++i) {
    Instrument& in = mod.instruments[i];
    in.data = music_test::make_sample(4000 + 1000 * i,
                                      [i](size_t b) { return (b * (3 + i)) % 200 - 100; });
    in.volume = 64;
    if (i % 2 == 0) {
      in.loop_start_words = 500;
      in.loop_length_words = static_cast<uint16_t>(1000 + 200 * i);
    }
  }
  const int periods[] = {856, 678, 508, 428, 339, 254, 214, 170, 143, 113};
  for (int p = 0; p < 2; ++p) {
    for (int row = 0; row < 64; row += 2) {
      for (int k = 0; k < 6; ++k) {
        Cell c{.sample = (row / 2 + k) % 6 + 1,
               .period = periods[(row + 3 * k + p) % 10],
               .effect = 0,
               .parameter = 0};
        if (k == 1) c = {.sample = c.sample, .period = c.period, .effect = 0xA, .parameter = 0x02};
        if (k == 2) c = {.sample = c.sample, .period = c.period, .effect = 0xC, .parameter = 0x30};
        mod.cell(p, row, k, c);
      }
    }
  }
  mod.cell(0, 0, 5, {.sample = 6, .period = 214, .effect = 0xF, .parameter = 0x7D});
  return mod;
}

void BM_MixSixChannels(benchmark::State& state) {
  pc::Machine machine;
  Song* song = Load_Mod_File(
      busy_song().write(std::filesystem::temp_directory_path() / "bench_mix_6chn.mod").c_str());
  SongStatus* status = Start_Playing_Mod(song);
  std::vector<uint8_t> ring(65536);
  SoundBuffer[0] = ring.data();
  int32_t offset = 0;
  int64_t samples = 0;
  for (auto _ : state) {
    const int32_t next = Get_Block_To_Play(0, status, offset);
    samples += (next - offset) & 0xFFFF;
    offset = next;
    benchmark::DoNotOptimize(ring.data());
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
  // The card plays 22222 samples a second: how many times faster than
  // that the mixer fills the buffer.
  state.counters["sound seconds"] =
      benchmark::Counter(static_cast<double>(samples) / 22222.0, benchmark::Counter::kIsRate);
  SoundBuffer[0] = nullptr;
  std::free(status);
  Free_Mod_File(song);
}
BENCHMARK(BM_MixSixChannels);

}  // namespace
