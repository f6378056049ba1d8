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
// 10 ms, inside a frame tick; a slower CPU makes the waits return more than
// one tick, and the turn then takes bigger steps.
inline constexpr uint64_t ROTATION_PIXEL_COST = 16;

// Builds the three tables for xSize x ySize (the section draws 320x200).
// ERROR, with Table null, when memory runs out.
Error Prepare_Rotation_Section(int32_t xSize, int32_t ySize);
// Three turns of Picture1, which must be readable up to index 65535: plain,
// with the inner disc mirrored, and with the outside swirled. Stops early
// once the song reaches position 10. The second picture plays no part:
// every caller passes null.
void Rotation_Section(const uint8_t* Picture1, const uint8_t* Picture2);
// One turn, 32 frames while every wait is one tick.
void Rotate_Screen_Some(const uint8_t* Picture, const int32_t* Table, const int32_t* SinCosTable);
// One frame at Angle into the area at RotationPage, shown, then a wait.
void Draw_Rotated_Screen_X(const uint8_t* Picture, int32_t Angle, const int32_t* Table,
                           const int32_t* SinCosTable);

// The (angle, distance) pairs of every pixel, by plane; in row order if
// memory runs short for the regrouping; null without memory.
int32_t* Generate_Mapping_Table(int32_t xSize, int32_t ySize);
int32_t* Generate_SinCos_Table();
// 1024 angles of the directions (64, j - 512).
int32_t* Make_ATan2_Table();
// Three Newton steps from a rough guess: within 1 of the square root from
// 9 on, too large below (4 for 0..15).
int32_t Square_Root(int32_t a);
