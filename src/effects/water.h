#pragma once

// The water ripple: a discrete wave equation on bytes, drawn in mode 13h
// through a rainbow palette in which a height is its own colour.

#include <cstdint>

// Work units the emulated CPU spends on one inner cell of each pass. At the
// default speed a unit is a clock of a 100 MHz 486: the velocity pass loads
// five heights, subtracts, clamps twice and updates the velocity (about 34
// clocks with its branches); the height pass adds, clamps and stores the
// height, and stores the pixel over the 8-bit ISA bus, which waits for the
// VGA (about 0.6 us, 64 clocks). A frame costs 6.2 million units, 62 ms:
// 16 steps a second, ripples that spread calmly, and about 190 steps in
// the dance's water, short of the 220 or so after which the rule, which
// has no damping, has stirred the surface into noise.
inline constexpr uint64_t WATER_VELOCITY_COST = 34;
inline constexpr uint64_t WATER_HEIGHT_COST = 64;
// The set-up's units per cell: two blocks zeroed and the calm level set.
inline constexpr uint64_t WATER_SETUP_COST = 3;

// Loads the water's 256 colours into the DAC: black, red, green, cyan,
// blue (the calm level 128 is (8, 0, 62)), magenta, yellow, white, cyan.
void Colour_Palette();

// Loads the palette and seeds the heights (320x200, 128 with five drops)
// and the velocities (all 0), two blocks of the C heap the caller releases
// with free(). *WaterP1 is null, and nothing is kept, when out of memory.
void Prepare_Water(uint8_t** WaterP1, int8_t** WaterP2);

// One step of the water, drawn to screen; the one-pixel border is never
// touched. Charges its cost to the emulated CPU: it runs unpaced.
void Draw_One_Water_Frame(uint8_t* WaterP1, int8_t* WaterP2);
