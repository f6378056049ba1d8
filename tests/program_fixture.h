#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "driver/tavimor.h"
#include "effects/globe.h"
#include "effects/interfer.h"
#include "effects/rotate.h"
#include "services/fresh_timer.h"
#include "services/vga.h"

// Every global of the program as a fresh process has it, for a test that
// runs the program (or a part of it) after another test ran it in the same
// process. The song and the sound layer's records of the earlier run are
// released; its DMA buffer lived on that run's machine. The rotation's
// tables are given back: the program builds them once and keeps them.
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
  SpeedFactor = 1;
  GlobeX = GlobeY = GlobeMaxY = 0;
  TextureBase = nullptr;
  GlobeStart = 0;
  Object_Data = nullptr;
  GlobeBackground = nullptr;
  RandomTablePosition = 0;
  RotationPage = 0;
  for (int32_t** table : {&Table, &TableReference, &SinCosTable}) {
    std::free(*table);
    *table = nullptr;
  }
}

namespace program_test {

// The base of every fixture that runs the program's code: each test starts
// from the program's globals as a fresh process has them, whatever ran
// before it in the process and in whatever order.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() { reset_program(); }
};

}  // namespace program_test
