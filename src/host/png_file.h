#pragma once

#include <cstdio>
#include <string>

#include "host/picture.h"
#include "pc/host.h"

namespace host {

// Writes the picture as an 8-bit RGB PNG. The bytes depend on the picture
// alone: no time stamp or other chunk that would differ between runs.
bool write_png(std::FILE* file, const RgbPicture& picture);

// The frame as a 320x200 PNG (the DAC levels scaled as dac_to_8bit does),
// over whatever the path held.
bool write_png(const std::string& path, const pc::Frame& frame);

}  // namespace host
