#pragma once

#include <string>

#include "pc/host.h"

namespace host {

// Writes the frame as a 320x200 8-bit indexed PNG whose palette is the
// frame's DAC (the levels scaled as dac_to_8bit does; all black for a text
// frame). The bytes depend on the frame alone: no time stamp or other chunk
// that would differ between runs.
bool write_png(const std::string& path, const pc::Frame& frame);

}  // namespace host
