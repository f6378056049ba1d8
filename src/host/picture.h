#pragma once

#include <cstdint>
#include <vector>

#include "pc/host.h"

namespace host {

// The 320x200 picture is shown at 4:3: 240 lines for its 200 rows.
inline constexpr int kAspectHeight = 240;

// A frame's colours, 8-bit RGB, row-major.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// The frame's 320x200 pixels, the DAC levels scaled as dac_to_8bit does.
RgbPicture rgb_picture(const pc::Frame& frame);

// The frame at 4:3 as the window shows it at a whole scale s: 320s x 240s,
// each pixel s wide and 1.2 s tall, rows picked nearest-neighbour by the
// centre of each output line.
RgbPicture rgb_picture(const pc::Frame& frame, int scale);

// The frame's 320x200 pixels as 0x00RRGGBB, row-major.
void argb_picture(const pc::Frame& frame, uint32_t* argb);

// A 320x200 picture of 0x00RRGGBB pixels at any size, nearest-neighbour:
// each output pixel shows the pixel under its centre, as a graphics card
// samples a texture. Output rows go `pitch` bytes apart.
void scale_picture(const uint32_t* argb, int width, int height, uint8_t* out, size_t pitch);

// The frame as BT.709 Y'CbCr 4:2:0 in limited range, planar (Y, then Cb,
// then Cr), at twice its size: each pixel 2x2 luma samples and a chroma
// sample of its own, so that every colour keeps its own chroma.
std::vector<uint8_t> yuv420_doubled(const pc::Frame& frame);

}  // namespace host
