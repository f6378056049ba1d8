#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/pscrollw.h"
#include "effects/globe.h"
#include "effects/globe_data.h"
#include "effects/rotate.h"
#include "music/song_state.h"
#include "pc/machine.h"
#include "services/pc_services.h"
#include "services/timer.h"

namespace {

// One globe frame: the 105 columns of the test ball, margins and all, into
// the copies in turn, the texture turning.
void BM_GlobeFrame(benchmark::State& state) {
  pc::Machine m;
  const std::vector<uint8_t> table = globe_data::Sphere();
  const std::vector<uint8_t> texture = globe_data::Texture();
  const std::vector<uint8_t> background = globe_data::Background();
  BIOS_Set_Video_Mode(0x13);
  Setup_Globe_Screen(background.data());
  Object_Data = table.data();
  GlobeX = 100;
  GlobeY = 150;
  uint32_t turn = 0;
  for (auto _ : state) {
    TextureBase = texture.data() + turn;
    Draw_Globe(turn % 4 ? 32000 : 0);
    turn = (turn + 2) % 462;
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlobeFrame);

// The show's rotation tables and a picture of bands to turn; false when
// the tables find no memory.
bool Prepare_Rotation(benchmark::State& state, std::vector<uint8_t>& picture) {
  if (Prepare_Rotation_Section(320, 200) == ERROR) {
    state.SkipWithError("no memory for the tables");
    return false;
  }
  picture.assign(65536, 0);
  for (size_t i = 0; i < 64000; ++i) picture[i] = static_cast<uint8_t>(i * 13 / 320);
  return true;
}

void Free_Rotation_Tables() {
  for (int32_t** table : {&Table, &TableReference, &SinCosTable}) {
    std::free(*table);
    *table = nullptr;
  }
}

// One rotation frame: every pixel through the table, the page shown, and
// the wait for the sync timer's next tick (virtual time only).
void BM_RotationFrame(benchmark::State& state) {
  pc::Machine m;
  std::vector<uint8_t> picture;
  if (!Prepare_Rotation(state, picture)) return;
  BIOS_Set_Video_Mode(0x13);
  Into_ModeX_320x200();
  Install_Sync_Timer();
  int32_t angle = 0;
  for (auto _ : state) {
    Draw_Rotated_Screen_X(picture.data(), angle, Table, SinCosTable);
    angle = (angle + 32) & 1023;
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // The benchmark runs again on a new machine: the timer must install anew.
  Remove_Sync_Timer();
  Free_Rotation_Tables();
}
BENCHMARK(BM_RotationFrame);

// The whole section: three turns of 32 frames, the table rewritten between
// them; the song never reaches the position that ends it early.
void BM_RotationSection(benchmark::State& state) {
  pc::Machine m;
  std::vector<uint8_t> picture;
  if (!Prepare_Rotation(state, picture)) return;
  struct SongStatus status {};
  SongStatus = &status;
  BIOS_Set_Video_Mode(0x13);
  Into_ModeX_320x200();
  Install_Sync_Timer();
  for (auto _ : state) {
    std::memcpy(Table, TableReference, 64000 * 2 * sizeof(int32_t));
    Rotation_Section(picture.data(), nullptr);
  }
  Remove_Sync_Timer();
  SongStatus = nullptr;
  Free_Rotation_Tables();
}
BENCHMARK(BM_RotationSection)->Unit(benchmark::kMillisecond);

// A frame's pixels alone, without the screen: the vector form and the
// plain one it equals, on the show's tables.
template <auto Rotate>
void BM_RotationPixels(benchmark::State& state) {
  pc::Machine m;
  std::vector<uint8_t> picture;
  if (!Prepare_Rotation(state, picture)) return;
  std::vector<uint8_t> pixels(64000);
  int32_t angle = 0;
  for (auto _ : state) {
    Rotate(picture.data(), angle, Table, SinCosTable, 64000, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
    angle = (angle + 32) & 1023;
  }
  Free_Rotation_Tables();
}
BENCHMARK(BM_RotationPixels<Rotate_Pixels>)->Name("BM_RotationPixels");
BENCHMARK(BM_RotationPixels<Rotate_Pixels_One_By_One>)->Name("BM_RotationPixelsOneByOne");

}  // namespace
