#pragma once

// The application's icon: the title picture at 4:3 on a transparent square.

#include <cstdint>
#include <vector>

namespace assetgen {

// size x size RGBA pixels, row-major: the 8-bit PCX picture `pcx`, as a
// screen shows its 320x200 at 4:3, area-averaged into size x (size * 3 / 4)
// and centred between transparent bars.
std::vector<uint8_t> make_icon(const std::vector<uint8_t>& pcx, int size);

}  // namespace assetgen
