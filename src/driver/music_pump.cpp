// The music pump of the tavimor module: loads the song, prepares the card,
// and keeps the DMA buffer filled ahead of the card from the sync timer.
#include <cstdlib>

#include "driver/tavimor.h"
#include "services/pc_services.h"
#include "services/timer.h"

boolean Playing = FALSE;
int32_t BufferOffset = 0;
boolean SoundPrepared = FALSE;
boolean SilentSong = FALSE;

namespace {

constexpr int32_t BLOCK = 0x8000;
constexpr int32_t FILL_AHEAD = 0xC000;
constexpr int32_t RING_MASK = 0xFFFF;
// Departure: the block tests look this far behind the write offset, so
// that the mixer runs 1 KB (46 ms) into the next block before it waits for
// the card; waiting right at the boundary let the card catch up with the
// mixer before the next tick came. 46 ms is twice the longest run of late
// ticks (a frame measurement holds them back for a frame, four times over).
constexpr int32_t LEAD_IN = 0x400;
// What the card plays for the asked 22000; a silent song keeps it too.
constexpr int64_t CARD_RATE = 22222;
// Sound owed to a silent song, in samples times PIT_HZ.
int64_t SilentLag = 0;
// Departure: one tick per timer interrupt, as the pump was designed, lasts
// less than a timer period from tempo 176 up, so the card overtook the
// mixer and replayed stale laps of its buffer. An interrupt now mixes
// ticks until they hold a timer period of sound and a quarter more (one
// tick, as before, at the usual tempos), or until the block test changes;
// the bound keeps an interrupt short whatever the timer's period.
constexpr int MAX_TICKS_PER_INT = 8;

// A timer period's sound, in samples times PIT_HZ.
int64_t Period_Sound() {
  return static_cast<int64_t>(SyncTimerCount) * CARD_RATE;
}

int32_t Block_Test_Offset() {
  return (BufferOffset - LEAD_IN) & RING_MASK;
}

// The tick's length in samples times PIT_HZ.
int64_t Mix_Tick() {
  const int32_t Start = BufferOffset;
  BufferOffset = Get_Block_To_Play(0, SongStatus, BufferOffset);
  return static_cast<int64_t>((BufferOffset - Start) & RING_MASK) * PIT_HZ;
}

// One step of the refill as designed: a tick into the block the mixer
// writes, and the block handed over once the mixer is past it. False when
// the block test changed.
bool Refill_Step(int64_t& Mixed) {
  if (CurrentDMABuffer == 1) {
    if (Block_Test_Offset() < BLOCK) Mixed += Mix_Tick();
    if (Block_Test_Offset() < BLOCK) return true;
    CurrentDMABuffer = 0;
  } else {
    if (Block_Test_Offset() >= BLOCK) Mixed += Mix_Tick();
    if (Block_Test_Offset() >= BLOCK) return true;
    CurrentDMABuffer = 1;
  }
  return false;
}

// Departure: without a card the song still keeps its tempo, as the
// sections follow it: a tick is mixed, into a buffer nobody plays, whenever
// the timer has run for as long as the ticks mixed so far last.
void Advance_Silently() {
  SilentLag += Period_Sound();
  for (int Ticks = 0; Ticks < MAX_TICKS_PER_INT && SilentLag > 0; ++Ticks) SilentLag -= Mix_Tick();
}

}  // namespace

void Load_And_Prepare_Song(const char* SongName) {
  Song = Load_Mod_File(SongName);
  if (Song == nullptr) return;
  if (Install_Soundcards() == ERROR) return;
  if (Select_Soundcard("sbpro", 0) == ERROR) Console_Printf("Could not select soundcard SBPRO\n");
  if (Setup_Hardware(0, BaseAddress, 0x220) == ERROR) {
    Console_Printf("Could not change hardware base addr (sb)\n");
  }
  if (Setup_Hardware(0, IRQNumber, 5) == ERROR) {
    Console_Printf("Could not change hardware irq number\n");
  }
  if (Setup_Hardware(0, DMAChannel, 1) == ERROR) {
    Console_Printf("Could not change hardware dma number\n");
  }
  const Error Reset = Reset_Soundcard(0);
  if (Reset == ERROR) Console_Printf("Could not reset SB pro (dev0)\n");
  if (Setup_Hardware(0, BlockLength, BLOCK) == ERROR) {
    Console_Printf("Could not change block length\n");
  }
  if (Setup_Hardware(0, NumberOfBlocks, 2) == ERROR) {
    Console_Printf("Could not change number of blocks\n");
  }
  if (Setup_Hardware(0, SampleRate, 22000) == ERROR) {
    Console_Printf("Could not change sample rate\n");
  }
  SongStatus = Start_Playing_Mod(Song);
  if (SongStatus == nullptr) {
    Console_Printf("Error starting mod playing EXITTING\n");
    Exit_Program(MISSING_ASSET);
  }
  Console_Printf("About to play\n");
  if (Prepare_Play_Sound(0, DMAPlayback) == ERROR) {
    Console_Printf("Prepare play failed\n");
    return;
  }
  // A card that did not answer its reset will not play either.
  SoundPrepared = Reset == NOERROR ? TRUE : FALSE;
  while (BufferOffset < BLOCK) Mix_Tick();
  while (BufferOffset < FILL_AHEAD) Mix_Tick();
}

void Music_Player_Int() {
  if (Playing == FALSE) {
    if (SilentSong == TRUE) Advance_Silently();
    return;
  }
  if (Play_Block_Finished(0) != TRUE) return;
  const int64_t Wanted = Period_Sound() + Period_Sound() / 4;
  int64_t Mixed = 0;
  for (int Ticks = 0; Ticks < MAX_TICKS_PER_INT && Mixed < Wanted; ++Ticks) {
    if (!Refill_Step(Mixed)) break;
  }
}

void Start_Silent_Song() {
  // No card plays this buffer; the mixer only needs somewhere to write.
  if (SoundBuffer[0] == nullptr) SoundBuffer[0] = static_cast<uint8_t*>(std::calloc(1, 0x10000));
  if (SoundBuffer[0] == nullptr) return;
  SilentSong = TRUE;
  SilentLag = 0;
}

void Stop_Music() {
  Playing = FALSE;
  SoundDevice* Device = Get_Device_Info(0);
  if (Device != nullptr && Device->Functions->Stop != nullptr) Device->Functions->Stop(Device);
}
