#pragma once

// The unchained 256-colour screen: four planes under one 16-bit offset, 80
// offsets per 320-pixel row, pixel x of a row in plane x mod 4.

#include <cstdint>

// Mode 13h made unchained, offsets 3680..65535 cleared, split line 307,
// start offset 0.
void Setup_Screen_ModeX();
// Makes the mode 13h screen already shown unchained; memory is left as is.
void Into_ModeX_320x200();
// Scan lines after Line show display memory from offset 0.
void Set_Split_Line(uint16_t Line);
// The first displayed row; seen from the next displayed frame.
void Set_Start_Offset(uint16_t Offset);
// Rows 0..Rows-1 of a linear 320-wide picture into the area at Offset.
void Write_Screen(uint32_t Rows, const uint8_t* Source, uint16_t Offset);
// The 320x200 area at offset 0 as a linear picture of 64000 bytes.
void Read_ModeX_Screen(uint8_t* Destination);
// Video mode 2, 80x25 text.
void Into_Text_Mode();

// Write mode 0 (plain writes through the map mask) or 1 (latched copy).
void Set_Write_Mode(uint8_t Mode);
// The planes (bits 0..3) that receive writes; the sequencer ignores bits 4..7.
void Set_Map_Mask(uint8_t Planes);
// Copies the four pixels at Source to Destination through the latches,
// filtered by the map mask. Needs write mode 1.
void Latched_Copy(uint16_t Source, uint16_t Destination);
// Latched_Copy of each of the Count cells from Source on to Destination on
// whose byte in Which is non-zero, in order, as one block move.
void Latched_Copies(uint16_t Source, uint16_t Destination, const uint8_t* Which, uint32_t Count);
