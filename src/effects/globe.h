#pragma once

// The globe: a textured, shaded ball that falls onto a slowly scrolling
// background, rolls right and rises away, drawn from a table of columns
// ("globedat.dat") into two copies of the background in the unchained
// screen. The table's layout is in effects/globe_table.h.

#include <cstdint>

#include "effects/globe_table.h"

// The last Finished_Current_Frame result: frame ticks per wait, normally 1.
// The rotation paces itself by it as well.
extern int32_t SpeedFactor;
// The globe's left edge and top edge within a copy, and the lowest top
// edge it may have at the moment.
extern int16_t GlobeX;
extern int16_t GlobeY;
extern int16_t GlobeMaxY;
// The texture byte that TextureOffset 0 denotes.
extern const uint8_t* TextureBase;
// The start offset shown last.
extern uint32_t GlobeStart;

// Work units of one pixel Draw_Globe writes on the emulated CPU (a clock of
// a 100 MHz 486 at the default speed): a globe pixel reads its table entry
// and its texture byte, shades and stores; a margin pixel copies one
// background byte. A frame of a 100-pixel globe costs about 1 ms. A CPU too
// slow for a frame within a tick does not make the waits return more than
// 1: the tick that comes while a frame is drawn is counted before the wait
// begins, which then ends on the next one. The globe keeps its steps and
// takes longer on the screen.
inline constexpr uint64_t GLOBE_PIXEL_COST = 12;
inline constexpr uint64_t REPAIR_PIXEL_COST = 6;

// The column records Draw_Globe walks, and the 320x400 background its
// margins are repaired from.
extern const uint8_t* Object_Data;
extern const uint8_t* GlobeBackground;

// Picture: the 320x200 texture; Background: 320x400; Palette: the
// background's. Returns at once, the screen untouched, without a usable
// "globedat.dat".
void Globe_Section(const uint8_t* Picture, const uint8_t* Background, const uint8_t* Palette);
// Unchained screen, no split, two copies of the 320x400 Background at
// offsets 0 and 32000.
void Setup_Globe_Screen(const uint8_t* Background);
// The frame loop, from the fall to the end of the rise.
void Do_Globe_Effect(const uint8_t* Data, const uint8_t* Picture);
// The GlobeColumns columns at GlobeX, GlobeY into the copy at Area (0 or 32000).
void Draw_Globe(uint16_t Area);
// Whether Size bytes of column records can be drawn: every record inside
// them, no Count above GLOBE_MAX_COUNT, every TextureOffset readable for every
// TextureBase the section reaches.
bool Globe_Data_Usable(const uint8_t* Data, uint32_t Size);
