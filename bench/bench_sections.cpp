#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "effects/interfer.h"
#include "effects/water.h"
#include "pc/machine.h"
#include "services/pc_services.h"
#include "services/vga.h"

namespace {

// Mode 13h, and a picture of vertical ramps for the noise to cover.
std::vector<uint8_t> Noise_Picture() {
  BIOS_Set_Video_Mode(0x13);
  std::vector<uint8_t> picture(64000);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 320);
  return picture;
}

// One frame of the interference at half noise, on the emulated PC's
// mode 13h window: what the section draws after every tick; then the same
// pixels by the rule tables alone, as the noise was first drawn.
void BM_InterferenceFrame(benchmark::State& state) {
  pc::Machine m;
  std::vector<uint8_t> picture = Noise_Picture();
  uint16_t* table = Generate_Random_Table();
  for (auto _ : state) {
    Draw_Random_Screen(table, picture.data(), 128, Half_Level(128));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  std::free(table);
}
BENCHMARK(BM_InterferenceFrame);

void BM_InterferenceNoiseByRule(benchmark::State& state) {
  pc::Machine m;
  std::vector<uint8_t> picture = Noise_Picture();
  uint16_t* table = Generate_Random_Table();
  for (auto _ : state) {
    Draw_Noise_By_Rule(table, picture.data(), VGA_Window(), 64000, 0, 128, Half_Level(128));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  std::free(table);
}
BENCHMARK(BM_InterferenceNoiseByRule);

// One water step and its drawing, the virtual time it charges included
// (no device has an event due, so that is bookkeeping only).
void BM_WaterFrame(benchmark::State& state) {
  pc::Machine m;
  BIOS_Set_Video_Mode(0x13);
  screen = VGA_Window();
  uint8_t* heights = nullptr;
  int8_t* velocities = nullptr;
  Prepare_Water(&heights, &velocities);
  for (auto _ : state) {
    Draw_One_Water_Frame(heights, velocities);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  std::free(heights);
  std::free(velocities);
}
BENCHMARK(BM_WaterFrame);

}  // namespace
