#pragma once

// 8-bit PCX writing, version 5 with its 256-colour palette, run-length
// encoded as the common encoders do it.

#include <array>
#include <cstdint>
#include <vector>

namespace assetgen {

using Palette = std::array<uint8_t, 768>;

// width * height pixels, row-major; width must be even (bytes per line
// equal to the width, as the format wants an even count).
std::vector<uint8_t> encode_pcx(int width, int height, const std::vector<uint8_t>& pixels,
                                const Palette& palette);

}  // namespace assetgen
