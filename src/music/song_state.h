#pragma once

#include "music/sound.h"

// The loaded song and its playing state, set by the music pump; the
// sections read the state. As in C, these names hide the types from here
// on: write struct Song, struct SongStatus.
extern struct Song* Song;
extern struct SongStatus* SongStatus;
