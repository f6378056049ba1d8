#include "effects/interfer.h"

#include <cstdlib>

#include "services/pc_services.h"
#include "services/vga.h"

uint32_t RandomTablePosition = 0;

namespace {

constexpr uint32_t TABLE_ENTRIES = 65536;
constexpr uint32_t TABLE_BYTES = 2 * TABLE_ENTRIES;
// Entries whose building is charged at a time, as the work goes.
constexpr uint32_t COST_BLOCK = 256;

}  // namespace

uint32_t Generate_CRC(uint32_t Value) {
  uint32_t Remainder = (Value & 0xFFFF) << 16;
  uint32_t Divisor = CCITT << 15;
  // Long division: the polynomial goes in wherever it lowers the value,
  // which is where its top bit meets the value's.
  while (Remainder >= 0x10000) {
    if ((Remainder ^ Divisor) < Remainder) {
      Remainder ^= Divisor;
    } else {
      Divisor >>= 1;
    }
  }
  return Remainder;
}

uint16_t* Generate_Random_Table() {
  auto* Table = static_cast<uint16_t*>(std::calloc(TABLE_ENTRIES, sizeof(uint16_t)));
  if (Table == nullptr) return nullptr;
  Console_Printf("Gererating Table\n");
  // The last entry keeps its 0: the fill stops one short of the table.
  for (uint32_t i = 0; i < TABLE_ENTRIES - 1; ++i) {
    if (i % COST_BLOCK == 0) Cpu_Work(COST_BLOCK * CRC_ENTRY_COST);
    Table[i] = static_cast<uint16_t>(Generate_CRC(i));
  }
  for (uint32_t k = 0; k < TABLE_ENTRIES; ++k) {
    if (k % COST_BLOCK == 0) Cpu_Work(COST_BLOCK * MIX_ENTRY_COST);
    const uint16_t v = Table[k];
    const uint16_t w = Table[v];
    Table[k] = w;
    Table[w] = v;
  }
  return Table;
}

void Draw_Random_Screen(const uint16_t* Table, const uint8_t* Picture, int32_t Level,
                        int32_t Half) {
  // Level and Half hold for the whole frame: which rule a table byte picks,
  // and what each rule makes of a pixel, are looked up, not branched on (the
  // table bytes are random, so branches would mostly be mispredicted).
  enum : uint8_t { DARKER, BRIGHTER, UNCHANGED };
  uint8_t Rule[256];
  uint8_t Shown[3][256];
  for (int32_t v = 0; v < 256; ++v) {
    Rule[v] = v <= Half ? DARKER : v <= Level ? BRIGHTER : UNCHANGED;
    Shown[DARKER][v] = static_cast<uint8_t>(v - Level < 0 ? 0 : v - Level > 255 ? 255 : v - Level);
    Shown[BRIGHTER][v] = static_cast<uint8_t>(v + Level > 255 ? 255
                                              : v + Level < 0 ? 0
                                                              : v + Level);
    Shown[UNCHANGED][v] = static_cast<uint8_t>(v);
  }
  uint8_t* Window = VGA_Window();
  uint32_t Position = RandomTablePosition;
  for (uint32_t i = 0; i < FRAME_BYTES; ++i) {
    const uint8_t r = static_cast<uint8_t>(Table[Position >> 1] >> (8 * (Position & 1)));
    Window[i] = Shown[Rule[r]][Picture[i]];
    Position = (Position + 1) % TABLE_BYTES;
  }
  RandomTablePosition = Position;
  Cpu_Work(FRAME_BYTES * NOISE_PIXEL_COST);
}
