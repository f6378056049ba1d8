#pragma once

// The in-memory song, its MOD loader and the software mixer.

#include <cstdint>
#include <cstdio>

#pragma pack(push, 1)

struct SampleInfo {
  char* Name;  // 23 bytes, always NUL-terminated
  int32_t Length;
  int32_t RepeatStart;
  int32_t RepeatLength;
  int8_t* Data;  // Length bytes of signed PCM; null when Length is 0
  uint8_t Volume;
  int8_t FineTune;
};

// One pattern cell: bits 0-7 sample, 8-19 period, 20-23 effect,
// 24-31 effect parameter.
struct Note {
  uint32_t NoteValue;
};

struct Pattern {
  Note* Notes;  // 64 rows of NumChannels cells
};

struct Song {
  char* Name;  // 21 bytes, always NUL-terminated
  SampleInfo* SampleInfos[31];
  Pattern Patterns[64];
  uint8_t Positions[128];
  uint8_t NumChannels;
  uint8_t NumPatterns;
  uint8_t Length;
  uint8_t spare_byte;
};

#pragma pack(pop)

struct SongStatus;

Song* Load_Mod_File(const char* FileName);
// The loader behind Load_Mod_File, for a stream already open for reading
// (also a file held in memory). The stream stays open.
Song* Load_Mod_Stream(FILE* File);
// Releases a song and everything it owns. The program keeps its song for
// good; a failed load and the tools release theirs with it.
void Free_Mod_File(Song* Song);

// Advances the song by one tick and mixes that tick into the DMA buffer of
// the device, from Offset on. Returns the offset past the last byte written.
int32_t Get_Block_To_Play(int32_t Device, SongStatus* Status, int32_t Offset);
