#include "effects/water.h"

#include <cstdlib>
#include <cstring>

#include "services/pc_services.h"
#include "services/vga.h"

namespace {

constexpr int32_t WIDTH = 320;
constexpr int32_t HEIGHT = 200;
constexpr uint32_t CELLS = WIDTH * HEIGHT;
constexpr uint64_t INNER_CELLS = (WIDTH - 2) * (HEIGHT - 2);
constexpr uint8_t CALM = 128;

// One phase of the palette's walk: a step of the three counters, then the
// counter watched and the value that ends the phase (none for the last).
struct Colour_Phase {
  int8_t dr, dg, db;
  uint8_t Watched;
  int32_t Until;
};
constexpr int32_t NEVER = -1;
constexpr Colour_Phase PHASES[] = {
    {1, 0, 0, 0, 31},  {-1, 1, 0, 1, 31}, {0, 0, 1, 2, 31}, {0, -1, 0, 1, 0},     {1, 0, 0, 0, 31},
    {0, 1, -1, 1, 31}, {0, 0, 1, 2, 31},  {-1, 0, 0, 0, 0}, {1, -1, 0, 0, NEVER},
};

int32_t Clamp(int32_t v, int32_t Low, int32_t High) {
  return v < Low ? Low : v > High ? High : v;
}

}  // namespace

void Colour_Palette() {
  int32_t rgb[3] = {0, 0, 0};
  size_t Phase = 0;
  for (int32_t i = 0; i < 256; ++i) {
    outp(DAC_WRITE_INDEX, static_cast<uint8_t>(i));
    for (int32_t c : rgb) outp(DAC_DATA, static_cast<uint8_t>(2 * c));
    const Colour_Phase& p = PHASES[Phase];
    rgb[0] += p.dr;
    rgb[1] += p.dg;
    rgb[2] += p.db;
    if (rgb[p.Watched] == p.Until) ++Phase;
  }
}

void Prepare_Water(uint8_t** WaterP1, int8_t** WaterP2) {
  Colour_Palette();
  auto* Heights = static_cast<uint8_t*>(std::calloc(CELLS, 1));
  if (Heights == nullptr) {
    *WaterP1 = nullptr;
    return;
  }
  auto* Velocities = static_cast<int8_t*>(std::calloc(CELLS, 1));
  if (Velocities == nullptr) {
    std::free(Heights);
    *WaterP1 = nullptr;
    return;
  }
  Cpu_Work(CELLS * WATER_SETUP_COST);
  std::memset(Heights, CALM, CELLS);
  Heights[100 * WIDTH + 160] = 5;
  Heights[50 * WIDTH + 80] = 250;
  Heights[50 * WIDTH + 240] = 250;
  Heights[150 * WIDTH + 80] = 250;
  Heights[150 * WIDTH + 240] = 250;
  *WaterP1 = Heights;
  *WaterP2 = Velocities;
}

void Draw_One_Water_Frame(uint8_t* WaterP1, int8_t* WaterP2) {
  for (int32_t y = 1; y < HEIGHT - 1; ++y) {
    for (int32_t x = 1; x < WIDTH - 1; ++x) {
      const int32_t i = y * WIDTH + x;
      const int32_t d = 4 * WaterP1[i] - WaterP1[i + 1] - WaterP1[i - 1] - WaterP1[i + WIDTH] -
                        WaterP1[i - WIDTH];
      WaterP2[i] = static_cast<int8_t>(Clamp(WaterP2[i] - Clamp(d, -2, 2), -20, 20));
    }
  }
  Cpu_Work(INNER_CELLS * WATER_VELOCITY_COST);
  for (int32_t y = 1; y < HEIGHT - 1; ++y) {
    for (int32_t x = 1; x < WIDTH - 1; ++x) {
      const int32_t i = y * WIDTH + x;
      WaterP1[i] = static_cast<uint8_t>(Clamp(WaterP1[i] + WaterP2[i], 0, 255));
    }
    // The row goes to the screen once it is done: with a single store a
    // cell, not two through pointers that might meet, the compilers move the
    // cells through vector registers.
    std::memcpy(screen + y * WIDTH + 1, WaterP1 + y * WIDTH + 1, WIDTH - 2);
  }
  Cpu_Work(INNER_CELLS * WATER_HEIGHT_COST);
}
