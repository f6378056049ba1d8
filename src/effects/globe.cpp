#include "effects/globe.h"

#include <cstdio>
#include <cstdlib>

#include "display/palette.h"
#include "display/pscrollw.h"
#include "music/song_cues.h"
#include "music/song_state.h"
#include "services/data_file.h"
#include "services/pc_services.h"
#include "services/timer.h"
#include "services/vga.h"

int32_t SpeedFactor = 1;
int16_t GlobeX = 0;
int16_t GlobeY = 0;
int16_t GlobeMaxY = 0;
const uint8_t* TextureBase = nullptr;
uint32_t GlobeStart = 0;
const uint8_t* Object_Data = nullptr;
const uint8_t* GlobeBackground = nullptr;

namespace {

constexpr const char* GLOBE_FILE = "globedat.dat";
constexpr uint32_t DATA_BYTES = 64000;
constexpr uint32_t TEXTURE_BYTES = GLOBE_TEXTURE_BYTES;
constexpr uint32_t BACKGROUND_BYTES = 320 * 400;
constexpr uint16_t ROW = 80;
constexpr uint16_t COPY_1 = 0;
constexpr uint16_t COPY_2 = 32000;

uint16_t Word_At(const uint8_t* Bytes) {
  return static_cast<uint16_t>(Bytes[0] | Bytes[1] << 8);
}

// Where a globe position pushes a repair past the background (an unusual
// SpeedFactor can take the globe there), the repair is skipped rather
// than read outside the picture.
void Repair(uint16_t Area, uint16_t& Offset, uint8_t Plane, uint16_t Margin) {
  for (uint16_t m = 0; m < Margin; ++m, Offset = static_cast<uint16_t>(Offset + ROW)) {
    const uint32_t Source = 4u * Offset + Plane;
    if (Source < BACKGROUND_BYTES) {
      VGA_Write(static_cast<uint16_t>(Area + Offset), GlobeBackground[Source]);
    }
  }
}

// One wait: the frame ticks it took become the speed of what follows.
int32_t Wait() {
  SpeedFactor = static_cast<int32_t>(Finished_Current_Frame());
  return SpeedFactor;
}

void Show(uint32_t Start) {
  GlobeStart = Start;
  Set_Start_Offset(static_cast<uint16_t>(Start));
}

// The fall and the roll: each pass shows copy 1, then copy 2, the shown
// window one row higher per frame tick.
void Fall_And_Roll(const uint8_t* Picture) {
  GlobeX = 0;
  GlobeY = 60;
  GlobeMaxY = 290;
  TextureBase = Picture;
  GlobeStart = 47920;
  int32_t Counter = 398;
  do {
    Draw_Globe(COPY_1);
    Show(GlobeStart - 32000);
    int32_t s = Wait();
    Counter -= s;
    GlobeY = static_cast<int16_t>(GlobeY + s);
    if (GlobeY > GlobeMaxY) GlobeY = GlobeMaxY;
    TextureBase += 2;
    Draw_Globe(COPY_2);
    GlobeMaxY = static_cast<int16_t>(GlobeMaxY - 1);
    Show(GlobeStart + 32000 - 80 * static_cast<uint32_t>(SpeedFactor));
    s = Wait();
    GlobeY = static_cast<int16_t>(GlobeY + s);
    if (GlobeY > GlobeMaxY) {
      GlobeY = GlobeMaxY;
      GlobeX = static_cast<int16_t>(GlobeX + s);
    }
    Counter -= s;
  } while (Counter >= 0);
}

// The rise: copy 2 stays shown from its first row while both are drawn,
// so copy 1 ends one step behind the last frame shown.
void Rise() {
  int32_t Counter = 31;
  for (;;) {
    const int32_t s = SpeedFactor;
    GlobeX = static_cast<int16_t>(GlobeX - s);
    GlobeY = static_cast<int16_t>(GlobeY - 2 * s);
    TextureBase += 2;
    Draw_Globe(COPY_2);
    Show(COPY_2);
    GlobeY = static_cast<int16_t>(GlobeY - Wait());
    Counter -= SpeedFactor;
    if (Counter <= 0) return;
    TextureBase += 2;
    Draw_Globe(COPY_1);
    Show(COPY_2);
    Counter -= Wait();
    if (Counter < 0) return;
  }
}

}  // namespace

bool Globe_Data_Usable(const uint8_t* Data, uint32_t Size) {
  uint32_t At = 0;
  for (int32_t Column = 0; Column < GlobeColumns; ++Column) {
    if (Size - At < GLOBE_RECORD_HEADER) return false;
    const uint16_t Count = Word_At(Data + At + 4);
    At += GLOBE_RECORD_HEADER;
    if (Count > GLOBE_MAX_COUNT || Size - At < GLOBE_TEXEL_BYTES * Count) return false;
    for (uint16_t t = 0; t < Count; ++t, At += GLOBE_TEXEL_BYTES) {
      if (Word_At(Data + At) + GLOBE_TEXTURE_TRAVEL >= TEXTURE_BYTES) return false;
    }
  }
  return true;
}

void Globe_Section(const uint8_t* Picture, const uint8_t* Background, const uint8_t* Palette) {
  std::FILE* File = Open_Data_File(GLOBE_FILE);
  if (File == nullptr) return;
  auto* Data = static_cast<uint8_t*>(std::malloc(DATA_BYTES));
  if (Data == nullptr) {
    std::fclose(File);
    return;
  }
  const auto Size = static_cast<uint32_t>(std::fread(Data, 1, DATA_BYTES, File));
  std::fclose(File);
  // The table is the presentation's data: a damaged or foreign one would
  // have the globe read outside its pictures, so it is refused as a
  // missing one is, with a line to say why.
  if (!Globe_Data_Usable(Data, Size)) {
    Console_Printf("ERROR : Globe table in file %s is damaged\n", GLOBE_FILE);
    std::free(Data);
    return;
  }

  while (SongStatus->OrderNumber < GLOBE_START_ORDER) Idle();
  uint8_t* PaletteOld = Flash_Palette();
  Setup_Globe_Screen(Background);
  Install_Sync_Timer();
  Set_Palette(Palette);
  std::free(PaletteOld);
  Do_Globe_Effect(Data, Picture);
}

void Setup_Globe_Screen(const uint8_t* Background) {
  GlobeBackground = Background;
  Into_ModeX_320x200();
  Set_Split_Line(400);
  Set_Start_Offset(48000);
  const uint8_t* Lower = Background + TEXTURE_BYTES;
  Write_Screen(200, Background, 0);
  Write_Screen(200, Lower, 16000);
  Write_Screen(200, Background, 32000);
  Write_Screen(200, Lower, 48000);
}

void Do_Globe_Effect(const uint8_t* Data, const uint8_t* Picture) {
  Object_Data = Data;
  Wait();
  Fall_And_Roll(Picture);
  Rise();
}

void Draw_Globe(uint16_t Area) {
  const auto X = static_cast<uint16_t>(GlobeX);
  uint8_t Plane = X & 3;
  auto Base = static_cast<uint16_t>(ROW * static_cast<uint16_t>(GlobeY) + (X >> 2));
  Set_Map_Mask(static_cast<uint8_t>(1 << Plane));
  const uint8_t* Record = Object_Data;
  for (int32_t Column = 0; Column < GlobeColumns; ++Column) {
    const uint16_t FirstRow = Word_At(Record);
    const uint16_t Margin = Word_At(Record + 2);
    const uint16_t Count = Word_At(Record + 4);
    Record += GLOBE_RECORD_HEADER;
    // The column's time passes before its pixels land, as the drawing goes.
    Cpu_Work(Count * GLOBE_PIXEL_COST + 2u * Margin * REPAIR_PIXEL_COST);
    auto Offset = static_cast<uint16_t>(Base + ROW * FirstRow);
    Repair(Area, Offset, Plane, Margin);
    for (uint16_t t = 0; t < Count; ++t, Record += GLOBE_TEXEL_BYTES) {
      const uint8_t b = TextureBase[Word_At(Record)];
      const uint8_t h = Record[2];
      VGA_Write(static_cast<uint16_t>(Area + Offset), b >= h ? static_cast<uint8_t>(b - h) : 1);
      Offset = static_cast<uint16_t>(Offset + ROW);
    }
    Repair(Area, Offset, Plane, Margin);
    if (++Plane == 4) {
      Plane = 0;
      Base = static_cast<uint16_t>(Base + 1);
    }
    Set_Map_Mask(static_cast<uint8_t>(1 << Plane));
  }
}
