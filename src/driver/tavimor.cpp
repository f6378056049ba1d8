#include "driver/tavimor.h"

#include <cstdlib>
#include <cstring>

#include "display/palette.h"
#include "display/pcx_load.h"
#include "display/pscrollw.h"
#include "effects/globe.h"
#include "effects/rotate.h"
#include "effects/scroll.h"
#include "services/pc_services.h"
#include "services/timer.h"
#include "services/vga.h"

// Departure: a picture of another size than the sections assume counts
// as missing; they take it as rows of 320 bytes and would read past its end.
uint8_t* Load_Sized(Picture_Loader Loader, const char* Name, int32_t Height) {
  int32_t xSize = 0, ySize = 0;
  uint8_t* Picture = Loader(Name, &xSize, &ySize);
  if (Picture != nullptr && (xSize != 320 || ySize != Height)) {
    Console_Printf("Picture %s is %dx%d, not 320x%d\n", Name, static_cast<int>(xSize),
                   static_cast<int>(ySize), static_cast<int>(Height));
    std::free(Picture);
    return nullptr;
  }
  return Picture;
}

void Init_Screen() {
  BIOS_Set_Video_Mode(0x13);
}

namespace tavimor {

int main(int, char**) {
  // The window's address exists only once the PC runs.
  screen = Real_To_Pointer(0xA000);
  boolean SoundOk = TRUE;
  uint8_t* Picture = Load_Sized(Load_PCX, "disk.pcx", 200);
  if (Picture == nullptr) return MISSING_ASSET;
  uint8_t* Palette = Load_PCX_Palette("disk.pcx");
  if (Palette == nullptr) return MISSING_ASSET;
  Init_Screen();
  Set_Palette(Palette);
  std::memcpy(screen, Picture, FRAME_BYTES);
  std::free(Picture);
  std::free(Palette);

  SyncTimerClient = Music_Player_Int;
  Install_Sync_Timer();
  Atexit(Remove_Sync_Timer);

  Load_And_Prepare_Song("tavimor.mod");
  // Departure: without the song the program ends here with a line; every
  // section but the last follows it and would wait for ever.
  if (Song == nullptr || SongStatus == nullptr) {
    Console_Printf("Could not load the song tavimor.mod\n");
    return MISSING_ASSET;
  }
  if (Prepare_Rotation_Section(320, 200) == ERROR) {
    // Departure: the program ended here without a word; a line says why
    // the title is all there is.
    Console_Printf("Not enough memory for the rotation tables\n");
    return MISSING_ASSET;
  }

  uint8_t* TV1 = Load_Sized(Load_PCX, "e.pcx", 200);
  uint8_t* TV3 = Load_Sized(Load_PCX, "believe.pcx", 200);
  uint8_t* Background = Load_Sized(Load_PCX, "mc_spin1.pcx", 400);
  Palette = Load_PCX_Palette("mc_spin1.pcx");
  uint8_t* GlobePic = Load_Sized(Load_PCX, "elm_red2.pcx", 200);
  uint8_t* ScrollPic1 = Load_Sized(Load_Scroll_PCX, "scroll1.pcx", 400);
  uint8_t* ScrollPic2 = Load_Sized(Load_Scroll_PCX, "scroll2.pcx", 200);
  uint8_t* ScrollPic3 = Load_Sized(Load_Scroll_PCX, "scroll3.pcx", 200);
  uint8_t* ScrollPal = Load_PCX_Palette("scroll1.pcx");
  if (Palette == nullptr || Background == nullptr || GlobePic == nullptr || TV3 == nullptr ||
      TV1 == nullptr) {
    return MISSING_ASSET;
  }
  // Departure: a missing scroller layer ends the program here with a line,
  // not silently in the last section.
  if (ScrollPic1 == nullptr || ScrollPic2 == nullptr || ScrollPic3 == nullptr ||
      ScrollPal == nullptr) {
    Console_Printf("Missing scroller picture or palette (scroll1.pcx, scroll2.pcx, scroll3.pcx)\n");
    return MISSING_ASSET;
  }

  Install_Sync_Timer();
  if (SoundPrepared == FALSE) SoundOk = FALSE;
  if (SoundOk == TRUE) {
    SoundOk = static_cast<boolean>(Go_Sound(0));
    Playing = SoundOk;
  }
  if (Playing == TRUE) {
    Atexit(Stop_Music);
  } else {
    Start_Silent_Song();
  }
  Grey_Palette();

  Interference_Section(TV1, GlobePic, TV3, Background + FRAME_BYTES);
  std::free(TV1);
  std::free(TV3);

  Globe_Section(GlobePic, Background, Palette);
  std::free(GlobePic);
  // The rotation reads its picture at 16-bit indexes: the 1536 bytes past
  // the globe's picture are there, and zero.
  auto* Screen = static_cast<uint8_t*>(std::calloc(65536, 1));
  if (Screen == nullptr) {
    Console_Printf("Not enough memory for the rotation picture\n");
    return MISSING_ASSET;
  }
  Read_ModeX_Screen(Screen);
  Rotation_Section(Screen, nullptr);

  Init_Screen();
  Set_Palette(Palette);
  std::free(Palette);
  Dance_Section();

  Scroll_Section(ScrollPic1, ScrollPic2, ScrollPic3, ScrollPal);
  return 0;
}

}  // namespace tavimor
