#pragma once

// The globe's three files as data, before they are written: the palette
// shared by the background and the texture, the two pictures, and the
// column table of the shaded sphere.

#include <cstdint>
#include <vector>

#include "effects/globe_table.h"
#include "pcx.h"

namespace assetgen {

// Eight ramps of 32 entries, each from a dim to the full version of one
// colour. The globe darkens a texel by subtracting its shade from the
// colour index, so a texel at level l of a ramp stays in that ramp for
// every shade up to l.
inline constexpr int kRampSize = 32;
// Even ramps belong to the background, odd ones to the texture: through the
// interference's grey ramp (index / 4) both pictures then spread over the
// whole range, dark sea to white letters, dark blue to pale sky.
inline constexpr int kSeaRamp = 1;
inline constexpr int kLandRamp = 3;
inline constexpr int kGridRamp = 5;
inline constexpr int kLetterRamp = 7;

// The darkest shade of the far side; texels use only levels kMaxShade and
// up, so no shade leaves a ramp.
inline constexpr int kMaxShade = 22;

inline constexpr int kTextureWidth = 320;
inline constexpr int kTextureHeight = 200;
inline constexpr int kBackgroundHeight = 400;

// Column records the section draws; the outer two on each side write only
// background, to erase the globe where it moved away sideways.
inline constexpr int kGlobeColumns = GlobeColumns;
// How far the section moves the texture, in bytes.
inline constexpr int kTextureTravel = GLOBE_TEXTURE_TRAVEL;

Palette globe_palette();
// 320x200, row-major.
std::vector<uint8_t> globe_texture();
// 320x400, row-major.
std::vector<uint8_t> globe_background();
// "globedat.dat", laid out as effects/globe_table.h says.
std::vector<uint8_t> globe_table();

}  // namespace assetgen
