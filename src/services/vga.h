#pragma once

// The VGA as the program sees it: register ports and indexes, and the
// display window at 0xA0000.

#include <cstdint>

#include "services/pc_services.h"

inline constexpr uint16_t SEQ_INDEX = 0x3C4;
inline constexpr uint16_t SEQ_DATA = 0x3C5;
inline constexpr uint16_t CRTC_INDEX = 0x3D4;
inline constexpr uint16_t CRTC_DATA = 0x3D5;
inline constexpr uint16_t GC_INDEX = 0x3CE;
inline constexpr uint16_t GC_DATA = 0x3CF;
inline constexpr uint16_t DAC_READ_INDEX = 0x3C7;
inline constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
inline constexpr uint16_t DAC_DATA = 0x3C9;
inline constexpr uint16_t INPUT_STATUS_1 = 0x3DA;

inline constexpr uint8_t VRETRACE = 0x08;  // input status 1: vertical retrace in progress

inline bool In_Retrace() {
  return inp(INPUT_STATUS_1) & VRETRACE;
}
// Waits out a retrace in progress, then for the next one to begin.
inline void Wait_Retrace_Start() {
  while (In_Retrace()) {
  }
  while (!In_Retrace()) {
  }
}

// Register indexes.
inline constexpr uint8_t SEQ_RESET = 0x00;
inline constexpr uint8_t SEQ_MAP_MASK = 0x02;
inline constexpr uint8_t SEQ_MEMORY_MODE = 0x04;
inline constexpr uint8_t GC_DATA_ROTATE = 0x03;
inline constexpr uint8_t GC_READ_MAP = 0x04;
inline constexpr uint8_t GC_MODE = 0x05;
inline constexpr uint8_t CRTC_OVERFLOW = 0x07;
inline constexpr uint8_t CRTC_MAX_SCAN_LINE = 0x09;
inline constexpr uint8_t CRTC_START_HIGH = 0x0C;
inline constexpr uint8_t CRTC_START_LOW = 0x0D;
inline constexpr uint8_t CRTC_VRETRACE_END = 0x11;
inline constexpr uint8_t CRTC_OFFSET = 0x13;
inline constexpr uint8_t CRTC_UNDERLINE = 0x14;
inline constexpr uint8_t CRTC_MODE_CONTROL = 0x17;
inline constexpr uint8_t CRTC_LINE_COMPARE = 0x18;

// Register bits.
inline constexpr uint8_t CRTC_PROTECT = 0x80;       // vertical retrace end: 0..7 read-only
inline constexpr uint8_t LINE_COMPARE_BIT9 = 0x40;  // maximum scan line
inline constexpr uint8_t LINE_COMPARE_BIT8 = 0x10;  // overflow
inline constexpr uint8_t GC_WRITE_MODE_BITS = 0x03;

inline constexpr uint32_t VGA_WINDOW = 0xA0000;

// The linear 320x200 frame of mode 13h at the VGA window, set once the PC
// runs (the window has no address before); the sections' pictures have its
// size.
extern uint8_t* screen;
inline constexpr uint32_t FRAME_BYTES = 320 * 200;

// The window in mode 13h: a plain linear frame.
uint8_t* VGA_Window();
// A CPU read and write of the window in unchained mode.
uint8_t VGA_Read(uint16_t offset);
void VGA_Write(uint16_t offset, uint8_t value);
// A 32-bit store to the window: its four bytes go to four successive
// offsets, each through the map mask.
void VGA_Write32(uint16_t offset, uint32_t value);
// VGA_Write of Count bytes to successive offsets from Offset on.
void VGA_Write_Block(uint16_t Offset, const uint8_t* Values, uint32_t Count);
// Latched copies (a read of Source + i, a write to Destination + i) of the
// cells i < Count whose byte in Which is non-zero, in order, in write mode 1.
void VGA_Latched_Copies(uint16_t Source, uint16_t Destination, const uint8_t* Which,
                        uint32_t Count);
