#include "effects/rotate.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "display/pscrollw.h"
#include "effects/globe.h"
#include "music/song_cues.h"
#include "music/song_state.h"
#include "services/pc_services.h"
#include "services/timer.h"
#include "services/vga.h"

int32_t* Table = nullptr;
int32_t* TableReference = nullptr;
int32_t* SinCosTable = nullptr;
uint32_t RotationPage = 0;

namespace {

constexpr int32_t PIXELS = 320 * 200;
constexpr auto FRAME_PIXELS = static_cast<uint32_t>(PIXELS);
constexpr size_t PAIRS_BYTES = 2 * PIXELS * sizeof(int32_t);
constexpr uint32_t AREA_OFFSETS = PIXELS / 4;
constexpr uint32_t ROW_OFFSETS = 80;
constexpr uint32_t PAGE_FLIP = 16000;
constexpr int32_t CENTRE = 320 * 100 + 160;
constexpr int32_t HALF_TURN = 512;
constexpr int32_t STEP = 32;
constexpr int32_t INNER_RADIUS = 50;
constexpr int32_t SINCOS_ENTRIES = 2048;
constexpr int32_t ATAN_ENTRIES = 1024;

int32_t Trunc(double Value) {
  return static_cast<int32_t>(Value);
}

// The angle of (x, y), x not 0: from the table where the slope fits it.
// Left of the centre the table's angle less 512 is the true direction
// modulo 1024, which is all the drawing needs.
int32_t Angle_Of(const int32_t* ATanTable, int32_t x, int32_t y) {
  const int32_t j = (64 * y) / x + 512;
  if (j < 0 || j >= ATAN_ENTRIES) return Trunc(std::atan2(y, x) * 163.0001);
  return x < 0 ? ATanTable[j] - 512 : ATanTable[j];
}

}  // namespace

int32_t Square_Root(int32_t a) {
  int32_t b = (a >> 7) + 32;
  for (int i = 0; i < 3; ++i) b = (a / b + b) >> 1;
  return b;
}

int32_t* Make_ATan2_Table() {
  auto* ATan = static_cast<int32_t*>(std::malloc(ATAN_ENTRIES * sizeof(int32_t)));
  if (ATan == nullptr) return nullptr;
  Cpu_Work(ATAN_ENTRIES * ATAN_ENTRY_COST);
  for (int32_t i = -512; i < 512; ++i) ATan[i + 512] = Trunc(std::atan2(i, 64.0) * 163.001);
  return ATan;
}

int32_t* Generate_SinCos_Table() {
  auto* SinCos = static_cast<int32_t*>(std::calloc(2 * SINCOS_ENTRIES, sizeof(int32_t)));
  if (SinCos == nullptr) return nullptr;
  Cpu_Work(SINCOS_ENTRIES * SINCOS_ENTRY_COST);
  for (int32_t i = -1024; i < 1024; ++i) {
    SinCos[2 * (i + 1024)] = Trunc(std::sin(i / 162.975) * 65536.0);
    SinCos[2 * (i + 1024) + 1] = Trunc(std::cos(i / 162.975) * 65536.0);
  }
  return SinCos;
}

int32_t* Generate_Mapping_Table(int32_t xSize, int32_t ySize) {
  const auto Pairs = static_cast<size_t>(xSize) * static_cast<size_t>(ySize);
  auto* Data = static_cast<int32_t*>(std::malloc(Pairs * 2 * sizeof(int32_t)));
  if (Data == nullptr) return nullptr;
  int32_t* ATanTable = Make_ATan2_Table();
  if (ATanTable == nullptr) {
    std::free(Data);
    return nullptr;
  }
  int32_t* Pair = Data;
  const int32_t Top = (-ySize) >> 1;
  for (int32_t y = Top; y < Top + ySize; ++y) {
    Cpu_Work(static_cast<uint64_t>(xSize) * MAPPING_PIXEL_COST);
    for (int32_t x = -(xSize >> 1); x < (xSize >> 1); ++x, Pair += 2) {
      if (x == 0) {
        Pair[0] = y > 0 ? 256 : 768;
        Pair[1] = y > 0 ? y : -y;
      } else {
        Pair[0] = Angle_Of(ATanTable, x, y);
        Pair[1] = Square_Root(x * x + y * y);
      }
    }
  }
  // Departure: the arc-tangent table was kept for good; only the pairs
  // need it, so it goes back to the heap.
  std::free(ATanTable);

  auto* Grouped = static_cast<int32_t*>(std::malloc(Pairs * 2 * sizeof(int32_t)));
  if (Grouped == nullptr) return Data;
  int32_t* To = Grouped;
  for (size_t Plane = 0; Plane < 4; ++Plane) {
    Cpu_Work(Pairs / 4 * PAIR_MOVE_COST);
    for (size_t k = Plane; k < Pairs; k += 4, To += 2) {
      To[0] = Data[2 * k];
      To[1] = Data[2 * k + 1];
    }
  }
  std::free(Data);
  return Grouped;
}

Error Prepare_Rotation_Section(int32_t xSize, int32_t ySize) {
  const auto Bytes = static_cast<size_t>(xSize) * static_cast<size_t>(ySize) * 2 * sizeof(int32_t);
  Table = Generate_Mapping_Table(xSize, ySize);
  TableReference = static_cast<int32_t*>(std::malloc(Bytes));
  if (Table != nullptr && TableReference != nullptr) {
    Cpu_Work(static_cast<uint64_t>(xSize) * static_cast<uint64_t>(ySize) * PAIR_MOVE_COST);
    std::memcpy(TableReference, Table, Bytes);
  }
  SinCosTable = Generate_SinCos_Table();
  if (Table == nullptr || TableReference == nullptr || SinCosTable == nullptr) {
    Table = nullptr;
    return ERROR;
  }
  return NOERROR;
}

void Rotate_Pixels_One_By_One(const uint8_t* Picture, int32_t Angle, const int32_t* Pairs,
                              const int32_t* SinCosTable, uint32_t Count, uint8_t* Pixels) {
  for (uint32_t k = 0; k < Count; ++k, Pairs += 2) {
    const int32_t e = (Angle + Pairs[0] + 1024) & (SINCOS_ENTRIES - 1);
    const int32_t Row = (SinCosTable[2 * e] * Pairs[1]) >> 16;
    const int32_t Column = (SinCosTable[2 * e + 1] * Pairs[1]) >> 16;
    // Not clipped: a point off the picture wraps to another row, or past
    // the picture's end into the buffer's spare bytes.
    const auto i = static_cast<uint16_t>(Column + 320 * Row + CENTRE);
    Pixels[k] = Picture[i];
  }
}

#if defined(__x86_64__)
namespace {

// Eight pixels at a time, each lane as Rotate_Pixels_One_By_One has it: the
// sines gathered, the picture's bytes read one by one (gathered, they come
// no faster).
__attribute__((target("avx2"))) void Rotate_Pixels_AVX2(const uint8_t* Picture, int32_t Angle,
                                                        const int32_t* Pairs,
                                                        const int32_t* SinCosTable, uint32_t Count,
                                                        uint8_t* Pixels) {
  const __m256i Turn = _mm256_set1_epi32(Angle + 1024);
  const __m256i Entry_Bits = _mm256_set1_epi32(SINCOS_ENTRIES - 1);
  const __m256i Width = _mm256_set1_epi32(320);
  const __m256i Centre = _mm256_set1_epi32(CENTRE);
  const __m256i Index_Bits = _mm256_set1_epi32(0xFFFF);
  // Of each 128 bits' pairs, the first halves to the low half, the second
  // to the high half.
  const __m256i Split_Pairs = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const auto* Sine_Pairs = reinterpret_cast<const long long*>(SinCosTable);
  uint32_t k = 0;
  for (; k + 8 <= Count; k += 8, Pairs += 16) {
    const __m256i First = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Pairs)), Split_Pairs);
    const __m256i Second = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Pairs + 8)), Split_Pairs);
    const __m256i Angles = _mm256_permute2x128_si256(First, Second, 0x20);
    const __m256i Distances = _mm256_permute2x128_si256(First, Second, 0x31);
    const __m256i Entries = _mm256_and_si256(_mm256_add_epi32(Angles, Turn), Entry_Bits);
    // An entry's sine and cosine in one 64-bit read.
    const __m256i Low = _mm256_permutevar8x32_epi32(
        _mm256_i32gather_epi64(Sine_Pairs, _mm256_castsi256_si128(Entries), 8), Split_Pairs);
    const __m256i High = _mm256_permutevar8x32_epi32(
        _mm256_i32gather_epi64(Sine_Pairs, _mm256_extracti128_si256(Entries, 1), 8), Split_Pairs);
    const __m256i Sines = _mm256_permute2x128_si256(Low, High, 0x20);
    const __m256i Cosines = _mm256_permute2x128_si256(Low, High, 0x31);
    const __m256i Rows = _mm256_srai_epi32(_mm256_mullo_epi32(Sines, Distances), 16);
    const __m256i Columns = _mm256_srai_epi32(_mm256_mullo_epi32(Cosines, Distances), 16);
    const __m256i Indexes = _mm256_and_si256(
        _mm256_add_epi32(_mm256_add_epi32(Columns, _mm256_mullo_epi32(Rows, Width)), Centre),
        Index_Bits);
    alignas(32) uint32_t Lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(Lanes), Indexes);
    for (uint32_t j = 0; j < 8; ++j) Pixels[k + j] = Picture[Lanes[j]];
  }
  Rotate_Pixels_One_By_One(Picture, Angle, Pairs, SinCosTable, Count - k, Pixels + k);
}

}  // namespace
#endif

void Rotate_Pixels(const uint8_t* Picture, int32_t Angle, const int32_t* Pairs,
                   const int32_t* SinCosTable, uint32_t Count, uint8_t* Pixels) {
#if defined(__x86_64__)
  static const bool Has_AVX2 = __builtin_cpu_supports("avx2");
  if (Has_AVX2) {
    Rotate_Pixels_AVX2(Picture, Angle, Pairs, SinCosTable, Count, Pixels);
    return;
  }
#endif
  Rotate_Pixels_One_By_One(Picture, Angle, Pairs, SinCosTable, Count, Pixels);
}

Rotation_Memory Begin_Rotation_Memory(const int32_t* Table) {
  Rotation_Memory Memory;
  Memory.Pairs = static_cast<int32_t*>(std::malloc(PAIRS_BYTES));
  Memory.Changed = static_cast<uint32_t*>(std::malloc(FRAME_PIXELS / 8 * sizeof(uint32_t)));
  if (Memory.Pairs == nullptr || Memory.Changed == nullptr) {
    End_Rotation_Memory(Memory);
    return Memory;
  }
  std::memcpy(Memory.Pairs, Table, PAIRS_BYTES);
  Memory.Version = 1;
  return Memory;
}

void Remember_Table(Rotation_Memory& Memory, const int32_t* Table) {
  if (Memory.Pairs == nullptr) return;
  // By eights, as the vector form draws them; at most every other eight
  // starts a run.
  uint32_t Runs = 0;
  for (uint32_t Eight = 0; Eight < FRAME_PIXELS; Eight += 8) {
    if (std::memcmp(Memory.Pairs + 2 * Eight, Table + 2 * Eight, 16 * sizeof(int32_t)) == 0) {
      continue;
    }
    if (Runs > 0 && Memory.Changed[2 * Runs - 1] == Eight) {
      Memory.Changed[2 * Runs - 1] += 8;
    } else {
      Memory.Changed[2 * Runs] = Eight;
      Memory.Changed[2 * Runs + 1] = Eight + 8;
      ++Runs;
    }
  }
  Memory.Changed_Runs = Runs;
  std::memcpy(Memory.Pairs, Table, PAIRS_BYTES);
  ++Memory.Version;
}

const uint8_t* Recall_Frame(Rotation_Memory& Memory, const uint8_t* Picture, int32_t Angle,
                            const int32_t* Table, const int32_t* SinCosTable) {
  if (Memory.Pairs == nullptr || Angle % STEP != 0) return nullptr;
  // The frame depends on the angle only through its entry bits.
  const auto Slot = static_cast<uint32_t>(Angle & (SINCOS_ENTRIES - 1)) / STEP;
  uint8_t*& Frame = Memory.Frames[Slot];
  uint32_t& Seen = Memory.Drawn_With[Slot];
  if (Frame == nullptr) {
    Frame = static_cast<uint8_t*>(std::malloc(FRAME_PIXELS));
    if (Frame == nullptr) return nullptr;
    Rotate_Pixels(Picture, Angle, Table, SinCosTable, FRAME_PIXELS, Frame);
  } else if (Seen + 1 == Memory.Version) {
    for (uint32_t Run = 0; Run < Memory.Changed_Runs; ++Run) {
      const uint32_t Start = Memory.Changed[2 * Run];
      Rotate_Pixels(Picture, Angle, Table + 2 * Start, SinCosTable,
                    Memory.Changed[2 * Run + 1] - Start, Frame + Start);
    }
  } else if (Seen != Memory.Version) {
    Rotate_Pixels(Picture, Angle, Table, SinCosTable, FRAME_PIXELS, Frame);
  }
  Seen = Memory.Version;
  return Frame;
}

void End_Rotation_Memory(Rotation_Memory& Memory) {
  std::free(Memory.Pairs);
  std::free(Memory.Changed);
  for (uint8_t* Frame : Memory.Frames) std::free(Frame);
  Memory = Rotation_Memory{};
}

void Draw_Rotated_Screen_X(const uint8_t* Picture, int32_t Angle, const int32_t* Table,
                           const int32_t* SinCosTable, Rotation_Memory* Memory) {
  // The frame is worked out ahead of the time it takes: the drawing reads
  // nothing that changes while a frame is drawn.
  const uint8_t* Frame =
      Memory != nullptr ? Recall_Frame(*Memory, Picture, Angle, Table, SinCosTable) : nullptr;
  const int32_t* Pair = Table;
  // A plane's bytes go to the screen at once, between the same port writes.
  uint8_t Plane_Pixels[AREA_OFFSETS];
  for (uint8_t Plane = 0; Plane < 4; ++Plane) {
    Set_Map_Mask(static_cast<uint8_t>(1 << Plane));
    for (uint32_t k = 0; k < AREA_OFFSETS; k += ROW_OFFSETS, Pair += 2 * ROW_OFFSETS) {
      // The time a row of the plane takes passes before its writes land,
      // so the beam meets the drawing where it would on the real machine.
      Cpu_Work(ROW_OFFSETS * ROTATION_PIXEL_COST);
      if (Frame == nullptr) {
        Rotate_Pixels(Picture, Angle, Pair, SinCosTable, ROW_OFFSETS, Plane_Pixels + k);
      }
    }
    VGA_Write_Block(static_cast<uint16_t>(RotationPage),
                    Frame != nullptr ? Frame + Plane * AREA_OFFSETS : Plane_Pixels, AREA_OFFSETS);
  }
  Set_Start_Offset(static_cast<uint16_t>(RotationPage));
  RotationPage ^= PAGE_FLIP;
  SpeedFactor = static_cast<int32_t>(Finished_Current_Frame());
}

void Rotate_Screen_Some(const uint8_t* Picture, const int32_t* Table, const int32_t* SinCosTable,
                        Rotation_Memory* Memory) {
  Finished_Current_Frame();
  SpeedFactor = 1;
  for (int32_t Angle = 0; Angle < HALF_TURN; Angle += STEP * SpeedFactor) {
    Draw_Rotated_Screen_X(Picture, Angle, Table, SinCosTable, Memory);
    if (SongStatus->OrderNumber >= ROTATION_LAST_ORDER) return;
  }
  // The second half turn never looks at the song.
  for (int32_t Angle = -HALF_TURN; Angle < 0; Angle += STEP * SpeedFactor) {
    Draw_Rotated_Screen_X(Picture, Angle, Table, SinCosTable, Memory);
  }
}

void Rotation_Section(const uint8_t* Picture1, const uint8_t*) {
  if (Table == nullptr) return;
  // Departure: each turn's frames are kept for the next, which redraws
  // only what its table changed; the time charged is the same.
  Rotation_Memory Memory = Begin_Rotation_Memory(Table);
  Rotate_Screen_Some(Picture1, Table, SinCosTable, &Memory);

  // The inner disc mirrored turns against the rest.
  for (int32_t n = 0; n < PIXELS; ++n) {
    if (Table[2 * n + 1] <= INNER_RADIUS) Table[2 * n] = -Table[2 * n];
  }
  Remember_Table(Memory, Table);
  Rotate_Screen_Some(Picture1, Table, SinCosTable, &Memory);

  // Outside the disc each pixel's distance becomes its angle as built, and
  // its angle the sine of twice its distance less 24, to +-128: a swirl.
  for (int32_t n = 0; n < PIXELS; ++n) {
    if (Table[2 * n + 1] <= INNER_RADIUS) continue;
    Table[2 * n + 1] = TableReference[2 * n];
    Table[2 * n] = SinCosTable[2 * (2 * TableReference[2 * n + 1] + 1000)] >> 9;
  }
  Remember_Table(Memory, Table);
  Rotate_Screen_Some(Picture1, Table, SinCosTable, &Memory);
  End_Rotation_Memory(Memory);
}
