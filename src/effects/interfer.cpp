#include "effects/interfer.h"

#include <algorithm>
#include <bit>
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

uint32_t Draw_Noise_By_Rule(const uint16_t* Table, const uint8_t* Picture, uint8_t* Window,
                            uint32_t Count, uint32_t Position, int32_t Level, int32_t Half) {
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
  for (uint32_t i = 0; i < Count; ++i) {
    const uint8_t r = static_cast<uint8_t>(Table[Position >> 1] >> (8 * (Position & 1)));
    Window[i] = Shown[Rule[r]][Picture[i]];
    Position = (Position + 1) % TABLE_BYTES;
  }
  return Position;
}

uint32_t Draw_Noise(const uint16_t* Table, const uint8_t* Picture, uint8_t* Window, uint32_t Count,
                    uint32_t Position, int32_t Level, int32_t Half) {
  // Below 0 no table byte reaches either level: every pixel stays, as at 0.
  const bool Below = Level < 0 && Half < 0;
  if (!Below && (Level < 0 || Level > 255 || Half < 0 || Half > 255))
    return Draw_Noise_By_Rule(Table, Picture, Window, Count, Position, Level, Half);
  // Levels of a byte: the rules are saturating byte sums, a pixel at a time
  // in whole vectors. The table is its bytes in memory, low byte first.
  static_assert(std::endian::native == std::endian::little);
  const auto* Bytes = reinterpret_cast<const uint8_t*>(Table);
  const auto L = static_cast<uint8_t>(Below ? 0 : Level);
  const auto H = static_cast<uint8_t>(Below ? 0 : Half);
  uint32_t Done = 0;
  while (Done < Count) {
    const uint32_t Run = std::min(Count - Done, TABLE_BYTES - Position);
    const uint8_t* r = Bytes + Position;
    const uint8_t* p = Picture + Done;
    uint8_t* w = Window + Done;
    for (size_t i = 0; i < Run; ++i) {
      const uint8_t v = p[i];
      const auto Darker = static_cast<uint8_t>(v - std::min(v, L));
      const auto Brighter = static_cast<uint8_t>(std::min<uint8_t>(v, 255 - L) + L);
      w[i] = std::min(r[i], H) == r[i] ? Darker : std::min(r[i], L) == r[i] ? Brighter : v;
    }
    Done += Run;
    Position = (Position + Run) % TABLE_BYTES;
  }
  return Position;
}

void Draw_Random_Screen(const uint16_t* Table, const uint8_t* Picture, int32_t Level,
                        int32_t Half) {
  RandomTablePosition =
      Draw_Noise(Table, Picture, VGA_Window(), FRAME_BYTES, RandomTablePosition, Level, Half);
  Cpu_Work(FRAME_BYTES * NOISE_PIXEL_COST);
}
