#pragma once

// The data set: every file the program reads, made from nothing but this
// generator's own code, a font and arithmetic. Same bytes on every run.

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct DataFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// "disk.pcx", the letters, "believe.pcx" and the three scroller layers.
std::vector<DataFile> make_pictures();
// "elm_red2.pcx", "mc_spin1.pcx" and "globedat.dat", designed together.
std::vector<DataFile> make_globe();
// "tavimor.mod".
std::vector<DataFile> make_song();

}  // namespace assetgen
