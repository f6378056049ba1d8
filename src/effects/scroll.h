#pragma once

// The parallax scroller: three layers composed every frame in the unchained
// screen with latched copies, front to back, colour 0 transparent.
//
// A masked picture is the picture's pixels followed by one mask byte per
// group of four pixels: bits 0..3 say which pixels are opaque; bit 7 is set
// where those bits differ from the last earlier non-zero mask byte (the
// first from 15), that is where the planes to write change.

#include <cstdint>

// Load_PCX of the file, masked; null when it cannot be loaded.
uint8_t* Load_Scroll_PCX(const char* FileName, int32_t* xSize, int32_t* ySize);
// The masked copy of Picture; Picture is released. Null when out of memory.
uint8_t* Generate_Mask(uint8_t* Picture, int32_t xSize, int32_t ySize);

// Runs until a key is waiting (the key is left unread), then text mode.
// pic1 is 320x400, pic2 and pic3 320x200, all masked; Palette of pic1.
void Scroll_Section(uint8_t* pic1, uint8_t* pic2, uint8_t* pic3, uint8_t* Palette);

// The front layer's buffer is a ring of 154 rows: its rows below *Layer1y
// hold picture rows 154 on, the others the picture row of the same number.
// One step moves *Layer1y by one and rewrites the row that comes into view.
void Scroll_Layer_Up(int32_t* Layer1y, const uint8_t* pic, const uint8_t* pic_mask,
                     uint32_t Layer_Buffer, uint8_t* Layer_mask);
void Scroll_Layer_Down(int32_t* Layer1y, const uint8_t* pic, const uint8_t* pic_mask,
                       uint32_t Layer_Buffer, uint8_t* Layer_mask);

// Draws the front layer from its ring at position y (0 <= y < 154) into the
// page at Dest_Screen and sets screen_mask to its coverage.
void MoveTopLayer(const uint8_t* Layer_mask, uint8_t* screen_mask, int32_t y, uint32_t Dest_Screen,
                  uint32_t Layer_Buffer);
// Draws the opaque pixels of a layer that screen_mask leaves uncovered, and
// marks them covered.
void MoveOneLayer(const uint8_t* Layer_mask, uint8_t* screen_mask, uint32_t Dest_Screen,
                  uint32_t Layer_Buffer);

// The movers one group at a time, each latched copy on its own: what
// MoveTopLayer and MoveOneLayer do, port write for port write, in more steps.
void MoveTopLayer_By_Group(const uint8_t* Layer_mask, uint8_t* screen_mask, int32_t y,
                           uint32_t Dest_Screen, uint32_t Layer_Buffer);
void MoveOneLayer_By_Group(const uint8_t* Layer_mask, uint8_t* screen_mask, uint32_t Dest_Screen,
                           uint32_t Layer_Buffer);
