#pragma once

// Fixture files for the PCX tests: files made in code or by other programs
// (in a test's ScratchDir), and those programs' PPM output.

#include <cstdint>
#include <string>
#include <vector>

#include "display/pcx_load.h"

namespace pcx_test {

using Bytes = std::vector<uint8_t>;

void Write_File(const std::string& path, const Bytes& bytes);
Bytes Read_File(const std::string& path);

// An 8-bit single-plane header for the window X0..X1, Y0..Y1.
PCXHeader Header(uint16_t X0, uint16_t Y0, uint16_t X1, uint16_t Y1, uint16_t BytesPerLine);
// Header and pixel data, then the palette trailer (marker 12 and 768
// bytes) when one is given.
Bytes Pcx_File(const PCXHeader& Header, const Bytes& Data, const Bytes& Palette = {});
// Run-length encodes one stream as the usual writers do: runs of up to 63,
// and a literal byte of 192 or more as a run of one.
Bytes Encode(const Bytes& Pixels);

struct Ppm {
  int Width = 0;
  int Height = 0;
  Bytes Rgb;
};
// A binary (P6) PPM with 8-bit samples.
Ppm Read_Ppm(const std::string& path);

}  // namespace pcx_test
