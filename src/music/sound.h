#pragma once

// The pattern sequencer and its effect routines.

#include <cstdint>

#include "music/mod.h"

constexpr int kMaxChannels = 8;

using EffectRoutineType = void (*)(SongStatus* Status, int32_t Channel);

#pragma pack(push, 1)

struct SongStatus {
  struct Song* Song;
  int32_t PatternLine;  // row that the next row read plays
  int32_t OrderNumber;  // song position of that row
  SampleInfo* TrackSample[kMaxChannels];
  Note* NextNote;
  uint8_t SampleNumber[kMaxChannels];  // 0: the channel is silent
  int32_t TrackPitch[kMaxChannels];
  int8_t TrackVolume[kMaxChannels];
  // 16.16 positions; unsigned so that stepping never overflows a signed int.
  uint32_t SSampleOffset[kMaxChannels];
  EffectRoutineType EffectRoutine[kMaxChannels];
  int32_t EffectParameter[kMaxChannels];
  int8_t Ticks;
  uint8_t BPM;
  uint8_t Speed;
};

#pragma pack(pop)

SongStatus* Start_Playing_Mod(struct Song* Song);
Note* Read_Current_Notes(struct Song* Song, Note* NextNote, SongStatus* Status);
void Slide_Volume_Up(SongStatus* Status, int32_t Channel);
void Slide_Volume_Down(SongStatus* Status, int32_t Channel);
