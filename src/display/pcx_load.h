#pragma once

// PCX pictures and their 256-colour palettes, read from files in the
// current directory. Both results are blocks of the C heap (malloc); the
// caller releases them with free().

#include <cstdint>
#include <cstdio>

struct PCXHeader {
  uint8_t Manufacturer;
  uint8_t Version;
  uint8_t Encoding;
  uint8_t BitsPerPixel;
  uint16_t XMin;
  uint16_t YMin;
  uint16_t XMax;
  uint16_t YMax;
  uint16_t HorizontalDPI;
  uint16_t VerticalDPI;
  uint8_t Palette16[48];
  uint8_t Reserved;
  uint8_t ColourPlanes;
  uint16_t BytesPerLine;
  uint16_t PaletteType;
  uint8_t Filler[58];
} __attribute__((packed));
static_assert(sizeof(PCXHeader) == 128);

// Decodes the pixels of an 8-bit single-plane picture whose rows are as
// wide as its window (BytesPerLine equal to the width): the block is width *
// height bytes; *xSize and *ySize get the window's width and height once the
// header is accepted. Null on failure, with a line that names the file and
// the reason after the message.
uint8_t* Load_PCX(const char* FileName, int32_t* xSize, int32_t* ySize);

// One run-length packet from Stream into *Write, at most *Remaining bytes;
// both advance with every byte written. 1 when decoding is over.
int Decode_Single_PCX(FILE* Stream, uint8_t** Write, int32_t* Remaining);

// The 768 bytes (red, green, blue, 8 bits each) that end a version 5 file.
uint8_t* Load_PCX_Palette(const char* FileName);
