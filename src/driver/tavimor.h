#pragma once

#include <cstdint>

#include "music/song_state.h"
#include "sounddev/sounddev.h"

// Refills of the DMA buffer are enabled.
extern boolean Playing;
// Where the mixer writes next in the DMA buffer, and the block it filled
// last (declared with the sound layer, which reads it).
extern int32_t BufferOffset;
// The card answered its reset and took the DMA preparation.
extern boolean SoundPrepared;
// No card plays the song; the pump advances it at its tempo all the same.
extern boolean SilentSong;

// The program ends with this status when an asset it needs is missing or
// unusable, so that a script can tell a short run from a finished one.
inline constexpr int MISSING_ASSET = 1;

// The program's entry: main of the tavimor module. The host runs it on the
// emulated PC; its arguments are ignored.
namespace tavimor {
int main(int argc, char** argv);
}  // namespace tavimor

void Init_Screen();

using Picture_Loader = uint8_t* (*)(const char*, int32_t*, int32_t*);
// The picture the loader reads from Name, if it is 320 pixels wide and
// Height high; otherwise null, with a line on the console.
uint8_t* Load_Sized(Picture_Loader Loader, const char* Name, int32_t Height);

// The four pictures in turn, through noise that follows the song's four
// trigger samples; returns once the fourth has stopped.
void Interference_Section(const uint8_t* Picture1, const uint8_t* Picture2, const uint8_t* Picture3,
                          const uint8_t* Picture4);
// The water, with the letters of the word on the strikes of sample 11 on
// channel 5, until the song reaches position 20.
void Dance_Section();

void Load_And_Prepare_Song(const char* SongName);
// Called by the sync timer's handler on every tick.
void Music_Player_Int();
// When the card cannot play: the song goes on, silent.
void Start_Silent_Song();
// Ends playback; registered to run at exit once the card plays.
void Stop_Music();
