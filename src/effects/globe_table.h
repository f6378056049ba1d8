#pragma once

// "globedat.dat", the globe's table of columns, as the section reads it
// and the generator writes it: GlobeColumns records, packed,
// little-endian, leftmost column first. A record is FirstRow (16 bits,
// rows below the globe's top edge), Margin (16 bits, background pixels
// restored above and again below the column's globe pixels), Count (16
// bits, 0..GLOBE_MAX_COUNT), then Count texels of TextureOffset (16 bits,
// from TextureBase) and Shade (8 bits, subtracted from the texture's
// colour index).

#include <cstdint>

inline constexpr int32_t GlobeColumns = 105;
inline constexpr uint32_t GLOBE_RECORD_HEADER = 6;
inline constexpr uint32_t GLOBE_TEXEL_BYTES = 3;
inline constexpr uint16_t GLOBE_MAX_COUNT = 181;
// The 320x200 texture the offsets index.
inline constexpr uint32_t GLOBE_TEXTURE_BYTES = 320 * 200;
// TextureBase moves on by 2 bytes per pass of the fall (200 passes at most)
// and before each of the rise's 31 draws at most: every TextureOffset plus
// this stays inside the texture.
inline constexpr uint32_t GLOBE_TEXTURE_TRAVEL = 462;
