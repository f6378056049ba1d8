/*
 * Turns the VGA's mode 13h into a planar 320-pixel screen through its registers, and moves pixels
 * to and from the four planes. Change_Register alters some bits of a register and keeps the rest.
 * Write mode, map mask and read map live in the card and stay as last set, so Write_Screen leaves
 * only plane 3 enabled.
 */
#include "display/pscrollw.h"

#include "services/vga.h"

namespace {

constexpr uint16_t CLEAR_FROM = 3680;  // the scroller's split strip lies below
constexpr uint32_t PLANE_SIZE = 65536;
constexpr uint16_t OFFSETS_PER_ROW = 80;
constexpr uint16_t SCREEN_OFFSETS = 16000;

void Set_Register(uint16_t IndexPort, uint8_t Index, uint8_t Value) {
  outpw(IndexPort, static_cast<uint16_t>(Value << 8 | Index));
}

uint8_t Read_Register(uint16_t IndexPort, uint8_t Index) {
  outp(IndexPort, Index);
  return inp(static_cast<uint16_t>(IndexPort + 1));
}

// Read-modify-write through the data port, the index already selected.
void Change_Register(uint16_t IndexPort, uint8_t Index, uint8_t Clear, uint8_t Set) {
  const uint8_t Value = Read_Register(IndexPort, Index);
  outp(static_cast<uint16_t>(IndexPort + 1), static_cast<uint8_t>((Value & ~Clear) | Set));
}

// The steps both ways into the unchained screen share, after the retrace wait.
void Unchain() {
  Set_Register(SEQ_INDEX, SEQ_MEMORY_MODE, 0x06);  // chain-4 off, odd/even off
  // Value 1 holds the sequencer in synchronous reset; 3 lets it run again.
  Set_Register(SEQ_INDEX, SEQ_RESET, 0x01);
  Set_Register(SEQ_INDEX, SEQ_RESET, 0x03);
  Change_Register(CRTC_INDEX, CRTC_VRETRACE_END, CRTC_PROTECT, 0);
  Set_Register(CRTC_INDEX, CRTC_UNDERLINE, 0x00);
  Set_Register(CRTC_INDEX, CRTC_MODE_CONTROL, 0xE3);  // byte addressing
}

void Set_Row_Length() {
  // The CRTC counts a row in words: 40 words make 80 offsets.
  Set_Register(CRTC_INDEX, CRTC_OFFSET, 320 / 8);
}

}  // namespace

void Setup_Screen_ModeX() {
  Wait_Retrace_Start();
  BIOS_Set_Video_Mode(0x13);
  Unchain();
  Set_Map_Mask(0x0F);
  // The counter has 32 bits because a 16-bit one would wrap to 0 and never reach 65536.
  for (uint32_t Offset = CLEAR_FROM; Offset < PLANE_SIZE; ++Offset) {
    VGA_Write(static_cast<uint16_t>(Offset), 0);
  }
  Set_Row_Length();
  Set_Register(GC_INDEX, GC_DATA_ROTATE, 0x00);
  Set_Split_Line(307);
  Set_Start_Offset(0);
}

void Into_ModeX_320x200() {
  Wait_Retrace_Start();
  Unchain();
  Set_Row_Length();
}

// The line's ten bits are spread over three registers: 400 is 0x190, so 0x90 goes to line compare,
// bit 8 is set in overflow and bit 9 cleared in maximum scan line.
void Set_Split_Line(uint16_t Line) {
  Set_Register(CRTC_INDEX, CRTC_LINE_COMPARE, static_cast<uint8_t>(Line & 0xFF));
  Change_Register(CRTC_INDEX, CRTC_MAX_SCAN_LINE, LINE_COMPARE_BIT9,
                  (Line & 0x200) ? LINE_COMPARE_BIT9 : 0);
  Change_Register(CRTC_INDEX, CRTC_OVERFLOW, LINE_COMPARE_BIT8,
                  (Line & 0x100) ? LINE_COMPARE_BIT8 : 0);
}

void Set_Start_Offset(uint16_t Offset) {
  Set_Register(CRTC_INDEX, CRTC_START_HIGH, static_cast<uint8_t>(Offset >> 8));
  Set_Register(CRTC_INDEX, CRTC_START_LOW, static_cast<uint8_t>(Offset & 0xFF));
}

void Write_Screen(uint32_t Rows, const uint8_t* Source, uint16_t Offset) {
  Set_Write_Mode(0);
  const uint32_t Count = OFFSETS_PER_ROW * Rows;
  for (uint8_t Plane = 0; Plane < 4; ++Plane) {
    Set_Map_Mask(static_cast<uint8_t>(1 << Plane));
    const uint8_t* From = Source + Plane;
    // Four offsets of one plane take 16 source pixels: for plane 1, pixels 1, 5, 9 and 13 go out
    // as one word, lowest byte first.
    for (uint32_t k = 0; k < Count; k += 4, From += 16) {
      const uint32_t Value = From[0] | From[4] << 8 | From[8] << 16 | uint32_t{From[12]} << 24;
      VGA_Write32(static_cast<uint16_t>(Offset + k), Value);
    }
  }
}

void Read_ModeX_Screen(uint8_t* Destination) {
  for (uint8_t Plane = 0; Plane < 4; ++Plane) {
    Set_Register(GC_INDEX, GC_READ_MAP, Plane);
    // With plane 2, offset 81 fills byte 326: row 1, pixel 6.
    for (uint16_t k = 0; k < SCREEN_OFFSETS; ++k) Destination[4 * k + Plane] = VGA_Read(k);
  }
}

void Into_Text_Mode() {
  BIOS_Set_Video_Mode(0x02);
}

void Set_Write_Mode(uint8_t Mode) {
  Change_Register(GC_INDEX, GC_MODE, GC_WRITE_MODE_BITS, Mode);
}

void Set_Map_Mask(uint8_t Planes) {
  Set_Register(SEQ_INDEX, SEQ_MAP_MASK, Planes);
}

void Latched_Copy(uint16_t Source, uint16_t Destination) {
  // The read fills the four latches; in write mode 1 the card stores those and ignores the written
  // 0.
  VGA_Read(Source);
  VGA_Write(Destination, 0);
}

void Latched_Copies(uint16_t Source, uint16_t Destination, const uint8_t* Which, uint32_t Count) {
  VGA_Latched_Copies(Source, Destination, Which, Count);
}
