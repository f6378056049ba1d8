#pragma once

// The VGA's colour table (the DAC) loaded from palettes in memory: 768
// bytes, red, green and blue of each entry in 8 bits, which the DAC takes
// as 6 bits.

#include <cstdint>

// Loads all 256 entries from Palette.
void Set_Palette(const uint8_t* Palette);

// Entry i becomes the grey i / 4: black at 0, white from 252 on.
void Grey_Palette();

// Floods every entry with the colour entry 254 has, and returns the table
// as it was before (each component times 4) in a block of the C heap that
// the caller releases with free(). Null, with the DAC untouched, when the
// block cannot be allocated.
uint8_t* Flash_Palette();
