#pragma once

#include <cstdio>
#include <string>

#include "host/picture.h"
#include "pc/host.h"

namespace host {

// The bytes of every PNG written here depend on the picture alone: no time
// stamp or other chunk that would differ between runs.

// The picture as an 8-bit RGB PNG.
bool write_png(std::FILE* file, const RgbPicture& picture);

// The frame as a 320x200 8-bit indexed PNG whose palette is the frame's DAC
// (the levels scaled as dac_to_8bit does; all black for a text frame).
bool write_png(std::FILE* file, const pc::Frame& frame);
// The same, over whatever the path held.
bool write_png(const std::string& path, const pc::Frame& frame);

}  // namespace host
