#pragma once

// The pieces of make_pictures(), one maker per kind of picture.

#include <cstdint>
#include <string>
#include <vector>

#include "assetgen.h"
#include "pcx.h"

namespace assetgen {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;

DataFile pcx_file(std::string name, int height, const std::vector<uint8_t>& pixels,
                  const Palette& palette);

// "disk.pcx".
DataFile make_title();
// "e.pcx", "l.pcx", "m.pcx", "i.pcx" and "believe.pcx".
std::vector<DataFile> make_lettering();
// "scroll1.pcx" (front, 320x400), "scroll2.pcx" (middle and the bottom
// strip), "scroll3.pcx" (back), all in the palette of "scroll1.pcx".
std::vector<DataFile> make_scroll_layers();

}  // namespace assetgen
