#pragma once

#include <cstdint>

// The DMA buffer of each selection slot: entry n is null until a buffer is
// allocated for slot n. The mixer writes the samples it makes through it.
extern uint8_t* SoundBuffer[2];
