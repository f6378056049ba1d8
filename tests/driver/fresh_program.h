#pragma once

#include "driver/tavimor.h"
#include "services/fresh_timer.h"
#include "services/vga.h"

// Every global of the program as a fresh process has it, for a test that
// runs the program (or its pump) after another test ran it in the same
// process. The song and the sound layer's records of the earlier run are
// released; its DMA buffer lived on that run's machine.
inline void reset_program() {
  reset_sync_timer();
  Reset_Sound_Layer();
  Playing = FALSE;
  BufferOffset = 0;
  SoundPrepared = FALSE;
  SilentSong = FALSE;
  SongStatus = nullptr;
  Song = nullptr;
  screen = nullptr;
}
