#pragma once

#include <cstdint>
#include <vector>

#include "pc/host.h"

namespace host {

// The card's samples at `percent` of their level (0 is silence), in the
// card's own format, written into `out`; the block returned points there.
// Only what the window plays goes through this: a capture and a video keep
// the card's sound as it was.
pc::AudioBlock at_volume(const pc::AudioBlock& block, int percent, std::vector<uint8_t>& out);

}  // namespace host
