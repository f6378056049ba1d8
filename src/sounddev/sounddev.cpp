#include "sounddev/sounddev.h"

uint8_t* SoundBuffer[2] = {nullptr, nullptr};
