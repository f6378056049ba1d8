#pragma once

// The rotation: a 320x200 picture turned about the screen's centre, every
// screen pixel looked up through a table of its angle and distance from
// the centre. Angles count 1024 to a turn; sines are scaled by 65536.

#include <cstdint>

#include "services/status.h"

// (angle, distance) of every screen pixel, grouped by plane: the pixels of
// plane 0 of a 320x200 area in offset order, then plane 1, 2 and 3. The
// section rewrites it between turns; TableReference keeps it as built.
extern int32_t* Table;
extern int32_t* TableReference;
// (sine, cosine) of the angles -1024..1023, entry e for angle e - 1024.
extern int32_t* SinCosTable;
// The area drawn next: 0 or 16000.
extern uint32_t RotationPage;

// Work units of one pixel of a rotated frame on the emulated CPU (a clock of
// a 100 MHz 486 at the default speed): two table reads, two sine-table
// reads, two multiplications, the picture read and the store. A frame costs
// 10 ms, inside a frame tick. A CPU too slow for a frame within a tick does
// not make the waits return more: a tick that comes while the frame is
// drawn is counted, and the wait after the frame ends on the next one, so
// each wait still returns 1 and the turn keeps its 32 steps, one per two
// ticks or more, slower on the screen.
inline constexpr uint64_t ROTATION_PIXEL_COST = 16;

// Work units of building the tables at start-up: a pixel's pair takes an
// integer division for its slope and three for its square root (some 43
// clocks each on a 486) and two multiplications; an arc tangent, and a
// sine with its cosine, take the floating-point unit a few hundred clocks;
// moving a pair (the regrouping by plane, the reference copy) a few. Some
// 0.2 s in all at the default speed.
inline constexpr uint64_t MAPPING_PIXEL_COST = 250;
inline constexpr uint64_t ATAN_ENTRY_COST = 350;
inline constexpr uint64_t SINCOS_ENTRY_COST = 600;
inline constexpr uint64_t PAIR_MOVE_COST = 8;

// Builds the three tables for xSize x ySize (the section draws 320x200).
// ERROR, with Table null, when memory runs out.
Error Prepare_Rotation_Section(int32_t xSize, int32_t ySize);
// Three turns of Picture1, which must be readable up to index 65535: plain,
// with the inner disc mirrored, and with the outside swirled. Stops early
// once the song reaches position 10. The second picture plays no part:
// every caller passes null.
void Rotation_Section(const uint8_t* Picture1, const uint8_t* Picture2);
// The frames of a section's turns by angle, for the turn after. A frame is
// the picture seen through the table at an angle, and between turns the
// section rewrites only part of the table: a frame at an angle the turn
// before also drew starts from that one and recomputes only the pixels
// whose pair has changed since. The picture and the sine table stay the
// same while it lives. Empty (every frame drawn whole) when memory is short.
struct Rotation_Memory {
  int32_t* Pairs = nullptr;  // the table as the latest frames saw it
  // [start, end) runs of the pixels whose pair the latest change of the
  // table made different, each a whole number of eights.
  uint32_t* Changed = nullptr;
  uint32_t Changed_Runs = 0;
  uint32_t Version = 0;  // of the table, counted by its changes
  // By (Angle & 2047) / 32: a frame and the version of the table it saw.
  uint8_t* Frames[64] = {};
  uint32_t Drawn_With[64] = {};
};

// Starts the memory of the section's frames through Table.
Rotation_Memory Begin_Rotation_Memory(const int32_t* Table);
// After the table has changed: which pixels it changed.
void Remember_Table(Rotation_Memory& Memory, const int32_t* Table);
// The 64000 pixels, by plane, of the frame at Angle through the table the
// memory last saw; null where the memory keeps no frame for Angle (not a
// multiple of 32, or memory short).
const uint8_t* Recall_Frame(Rotation_Memory& Memory, const uint8_t* Picture, int32_t Angle,
                            const int32_t* Table, const int32_t* SinCosTable);
void End_Rotation_Memory(Rotation_Memory& Memory);

// One turn, 32 frames while every wait is one tick; the frames come from
// Memory where it has them.
void Rotate_Screen_Some(const uint8_t* Picture, const int32_t* Table, const int32_t* SinCosTable,
                        Rotation_Memory* Memory = nullptr);
// One frame at Angle into the area at RotationPage, shown, then a wait.
void Draw_Rotated_Screen_X(const uint8_t* Picture, int32_t Angle, const int32_t* Table,
                           const int32_t* SinCosTable, Rotation_Memory* Memory = nullptr);

// Count pixels at Angle, from their (angle, distance) pairs, into Pixels:
// the point of Picture each one shows. Rotate_Pixels_One_By_One works a
// pixel at a time; Rotate_Pixels gives the same bytes, eight pixels at a
// time where the CPU has the vector instructions for it.
void Rotate_Pixels(const uint8_t* Picture, int32_t Angle, const int32_t* Pairs,
                   const int32_t* SinCosTable, uint32_t Count, uint8_t* Pixels);
void Rotate_Pixels_One_By_One(const uint8_t* Picture, int32_t Angle, const int32_t* Pairs,
                              const int32_t* SinCosTable, uint32_t Count, uint8_t* Pixels);

// The (angle, distance) pairs of every pixel, by plane; in row order if
// memory runs short for the regrouping; null without memory.
int32_t* Generate_Mapping_Table(int32_t xSize, int32_t ySize);
int32_t* Generate_SinCos_Table();
// 1024 angles of the directions (64, j - 512).
int32_t* Make_ATan2_Table();
// Three Newton steps from a rough guess: within 1 of the square root from
// 9 on, too large below (4 for 0..15).
int32_t Square_Root(int32_t a);
