#pragma once

#include <array>
#include <cstdint>

#include "pc/host.h"

namespace host {

// A 6-bit DAC level as an 8-bit one: the six bits, then their top two
// repeated, so that 0 gives 0, 63 gives 255 and the steps stay even.
constexpr uint8_t dac_to_8bit(uint8_t level) {
  return static_cast<uint8_t>((level & 0x3F) << 2 | (level & 0x3F) >> 4);
}

// The colour of each index as 0x00RRGGBB; all black for a text frame, whose
// screen the VGA shows blank.
inline std::array<uint32_t, 256> frame_palette(const pc::Frame& frame) {
  std::array<uint32_t, 256> rgb{};
  if (frame.text) return rgb;
  for (int i = 0; i < 256; ++i) {
    rgb[i] = uint32_t{dac_to_8bit(frame.dac[3 * i])} << 16 |
             uint32_t{dac_to_8bit(frame.dac[3 * i + 1])} << 8 | dac_to_8bit(frame.dac[3 * i + 2]);
  }
  return rgb;
}

}  // namespace host
