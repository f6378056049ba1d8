#pragma once

// The interference: pictures drawn through a fixed pseudo-random byte
// stream that darkens, brightens or leaves alone every pixel, by a level.

#include <cstdint>

// The CRC generator x^16 + x^12 + x^5 + 1, with its x^16 term.
inline constexpr uint32_t CCITT = 0x11021;

// Byte of the noise table where the next frame starts, 0 to 131071; kept
// from one call of Draw_Random_Screen to the next.
extern uint32_t RandomTablePosition;

// The CRC-16 of the low 16 bits of Value (initial 0, no reflection, no
// final XOR), high byte first.
uint32_t Generate_CRC(uint32_t Value);

// 65536 entries of 16 bits, read as 131072 bytes, low byte first; a block
// of the C heap the caller releases with free(). Null when out of memory.
uint16_t* Generate_Random_Table();

// Work units of building the noise table (clocks of a 486): a CRC's long
// division takes some 32 steps of a compare, a branch and a shift or an
// exclusive or; a swap of the mixing pass three reads and two writes,
// mostly outside the cache. Some 0.2 s at the default speed, while the
// title is still shown and the song has begun.
inline constexpr uint64_t CRC_ENTRY_COST = 250;
inline constexpr uint64_t MIX_ENTRY_COST = 40;

// Work units of one pixel of a noise frame on the emulated CPU (a clock of
// a 100 MHz 486 at the default speed): a table byte, a picture byte, the
// rule and the store over the ISA bus. A frame costs 5 ms: well inside a
// frame tick, so only a slow CPU makes the section fall behind the display.
inline constexpr uint64_t NOISE_PIXEL_COST = 8;

// One full frame of Picture (320x200) into the VGA window in mode 13h:
// a table byte up to Half darkens its pixel by Level, one up to Level
// brightens it by Level, any other leaves it. Charges its cost to the CPU.
void Draw_Random_Screen(const uint16_t* Table, const uint8_t* Picture, int32_t Level, int32_t Half);

// Count pixels of a frame, Picture's into Window, by the table bytes from
// Position on (wrapping at the table's end), the rules as Draw_Random_Screen
// has them; returns the position after the last. Draw_Noise_By_Rule looks
// each pixel's rule and result up, Draw_Noise does the same in byte
// arithmetic where Level and Half fit in a byte.
uint32_t Draw_Noise(const uint16_t* Table, const uint8_t* Picture, uint8_t* Window, uint32_t Count,
                    uint32_t Position, int32_t Level, int32_t Half);
uint32_t Draw_Noise_By_Rule(const uint16_t* Table, const uint8_t* Picture, uint8_t* Window,
                            uint32_t Count, uint32_t Position, int32_t Level, int32_t Half);

// The half level the section draws with: Level shifted right as a signed
// value, rounding down (-1 stays -1, -7 gives -4).
inline int32_t Half_Level(int32_t Level) {
  return Level >> 1;
}
