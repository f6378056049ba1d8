/*
 * Scales a block of unsigned 8-bit or little-endian 16-bit samples by a percentage into a buffer
 * the caller owns.
 */
#include "host/volume.h"

namespace host {

namespace {

constexpr int kFull = 100;
constexpr int kUnsignedZero = 0x80;  // silence in unsigned 8-bit samples

}  // namespace

pc::AudioBlock at_volume(const pc::AudioBlock& block, int percent, std::vector<uint8_t>& out) {
  out.assign(block.data.begin(), block.data.end());
  if (block.bits == 8) {
    for (uint8_t& sample : out) {
      // Scaled about the midpoint: at 50 percent 0xC0, 64 above it, becomes 0xA0.
      sample = static_cast<uint8_t>((sample - kUnsignedZero) * percent / kFull + kUnsignedZero);
    }
  } else {
    // An odd last byte is left as it came.
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
      const auto value = static_cast<int16_t>(out[i] | out[i + 1] << 8);
      const auto scaled = static_cast<uint16_t>(value * percent / kFull);
      out[i] = static_cast<uint8_t>(scaled);
      out[i + 1] = static_cast<uint8_t>(scaled >> 8);
    }
  }
  pc::AudioBlock scaled = block;
  scaled.data = out;
  return scaled;
}

}  // namespace host
