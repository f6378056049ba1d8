// The section loops of the tavimor module that follow the song's samples:
// the interference and the letter dance.
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "display/palette.h"
#include "display/pcx_load.h"
#include "driver/tavimor.h"
#include "effects/interfer.h"
#include "effects/water.h"
#include "music/song_cues.h"
#include "services/pc_services.h"
#include "services/timer.h"
#include "services/vga.h"

namespace {

constexpr int32_t LAST_TRIGGER_STAGE =
    INTERFERENCE_TRIGGERS[std::size(INTERFERENCE_TRIGGERS) - 1].Stage;
constexpr int32_t DONE = LAST_TRIGGER_STAGE + 1;
constexpr int32_t FULL_NOISE = 255;
constexpr int32_t NOISE_CLIMB = 16;

constexpr int32_t DANCE_SLOTS = 8;
constexpr int32_t LETTERS = 6;
constexpr int32_t NO_STRIKE = 255;

}  // namespace

void Interference_Section(const uint8_t* Picture1, const uint8_t* Picture2, const uint8_t* Picture3,
                          const uint8_t* Picture4) {
  const uint8_t* const Pictures[] = {Picture1, Picture2, Picture3, Picture4};
  int32_t Stage = 0;
  int32_t PictureNum = 0;
  const uint8_t* Picture = Picture1;
  // Left open before the first trigger; from 0 the noise is full after
  // 16 frames.
  int32_t Level = 0;
  uint16_t* RandomTablePointer = Generate_Random_Table();
  if (RandomTablePointer == nullptr) {
    Console_Printf("Cannot allocate memory\n");
    return;
  }
  for (;;) {
    if (Stage == DONE) {
      std::free(RandomTablePointer);
      return;
    }
    const SongTrigger* Sounding = nullptr;
    for (const SongTrigger& t : INTERFERENCE_TRIGGERS) {
      if (SongStatus->SampleNumber[t.Channel] == t.Sample) {
        Sounding = &t;
        break;
      }
    }
    if (Sounding != nullptr) {
      Stage = Sounding->Stage;
      Level = (62 - SongStatus->TrackVolume[Sounding->Channel]) * 4;
    } else if (Stage == LAST_TRIGGER_STAGE) {
      Stage = DONE;
      Level = 0;
    } else {
      Level += NOISE_CLIMB;
      if (Level > FULL_NOISE) {
        Level = FULL_NOISE;
        // The next picture goes in only behind full noise, once the
        // trigger of its stage has been heard.
        if (Stage < LAST_TRIGGER_STAGE && PictureNum == Stage - 1) {
          PictureNum = Stage;
          Picture = Pictures[PictureNum];
        }
      }
    }
    Draw_Random_Screen(RandomTablePointer, Picture, Level, Half_Level(Level));
    Finished_Current_Frame();
  }
}

void Dance_Section() {
  int32_t DancePicNumber = 0;
  uint8_t* DancePics[DANCE_SLOTS] = {};
  DancePics[0] = Load_Sized(Load_PCX, "e.pcx", 200);
  DancePics[1] = Load_Sized(Load_PCX, "l.pcx", 200);
  DancePics[2] = Load_Sized(Load_PCX, "m.pcx", 200);
  DancePics[3] = Load_Sized(Load_PCX, "i.pcx", 200);
  uint8_t* Palette = Load_PCX_Palette("i.pcx");
  // The water's colours replace these at once: the letters show in them.
  const bool HavePalette = Palette != nullptr;
  if (HavePalette) Set_Palette(Palette);
  std::free(Palette);
  DancePics[4] = DancePics[2];
  DancePics[5] = DancePics[0];
  uint8_t* WaterP1 = nullptr;
  int8_t* WaterP2 = nullptr;
  const bool Letters = DancePics[0] != nullptr && DancePics[1] != nullptr &&
                       DancePics[2] != nullptr && DancePics[3] != nullptr;
  // A missing palette or water ends the section with a line, where the
  // loop would otherwise draw through null.
  if (Letters && !HavePalette) Console_Printf("No palette in i.pcx: no letter dance\n");
  if (Letters && HavePalette) {
    Prepare_Water(&WaterP1, &WaterP2);
    if (WaterP1 == nullptr) Console_Printf("No memory for the water: no letter dance\n");
  }
  int32_t Display = NO_STRIKE;
  while (WaterP1 != nullptr && SongStatus->OrderNumber < DANCE_END_ORDER) {
    const bool Strike = SongStatus->SampleNumber[DANCE_CHANNEL] == DANCE_SAMPLE &&
                        SongStatus->TrackVolume[DANCE_CHANNEL] > 1;
    if (!Strike) {
      Display = NO_STRIKE;
      Draw_One_Water_Frame(WaterP1, WaterP2);
    } else if (Display == NO_STRIKE) {
      Display = DancePicNumber;
      if (DancePicNumber < LETTERS) {
        Finished_Current_Frame();
        std::memcpy(screen, DancePics[DancePicNumber], FRAME_BYTES);
      }
      DancePicNumber = (DancePicNumber + 1) % DANCE_SLOTS;
    } else {
      // The strike in progress was handled: the loop starts over, a
      // busy-wait on the song.
      Idle();
    }
  }
  // Nothing after this section needs them.
  std::free(WaterP1);
  std::free(WaterP2);
  for (int32_t i = 0; i < 4; ++i) std::free(DancePics[i]);
}
