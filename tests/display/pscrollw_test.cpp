#include "display/pscrollw.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "pc/machine.h"
#include "services/pc_services.h"
#include "services/vga.h"

namespace {

constexpr uint32_t kFrameBytes = 320 * 200;

uint8_t& Plane_Byte(pc::Machine& m, uint32_t offset, uint32_t plane) {
  return m.vga().memory()[4 * (offset & 0xFFFF) + plane];
}

// A picture whose every pixel tells its own place, never colour 0.
std::vector<uint8_t> Numbered_Picture(uint32_t rows, uint8_t seed) {
  std::vector<uint8_t> pic(320 * rows);
  for (uint32_t i = 0; i < pic.size(); ++i)
    pic[i] = static_cast<uint8_t>((i * 7 + i / 320 + seed) % 255 + 1);
  return pic;
}

// Lets the CRTC latch the start address and compose the next frame.
pc::Frame Next_Frame(pc::Machine& m) {
  m.scheduler().advance_by(20 * pc::kMillisecond);
  pc::Frame frame;
  m.vga().compose(frame);
  return frame;
}

// In front of the sequencer: at the first register write after the mode
// set it fills display memory, as a picture drawn before would, so that
// only the program's own clear can leave zeros behind (the video BIOS
// clears memory in the mode set).
struct DirtyAfterModeSet : pc::PortDevice {
  explicit DirtyAfterModeSet(pc::Machine& m) : m_(m), mapping_(m.ports(), SEQ_INDEX, 2, *this) {}
  uint8_t read_port(uint16_t port) override { return m_.vga().read_port(port); }
  void write_port(uint16_t port, uint8_t value) override {
    if (!dirtied_) m_.vga().memory().fill(0x5A);
    dirtied_ = true;
    m_.vga().write_port(port, value);
  }
  pc::Machine& m_;
  pc::PortMapping mapping_;
  bool dirtied_ = false;
};

TEST(ModeXTest, SetupProgrammesTheUnchainedScreenAndClearsAboveTheStrip) {
  pc::Machine m;
  DirtyAfterModeSet dirty(m);
  Setup_Screen_ModeX();
  pc::Vga& vga = m.vga();
  EXPECT_EQ(vga.sequencer(SEQ_MEMORY_MODE), 0x06);
  EXPECT_EQ(vga.sequencer(SEQ_RESET), 0x03);
  EXPECT_EQ(vga.sequencer(SEQ_MAP_MASK), 0x0F);
  EXPECT_EQ(vga.crtc(CRTC_VRETRACE_END) & 0x80, 0);
  EXPECT_EQ(vga.crtc(CRTC_UNDERLINE), 0x00);
  EXPECT_EQ(vga.crtc(CRTC_MODE_CONTROL), 0xE3);
  EXPECT_EQ(vga.crtc(CRTC_OFFSET), 40);
  EXPECT_EQ(vga.graphics(GC_DATA_ROTATE), 0x00);
  EXPECT_EQ(vga.graphics(GC_MODE) & 0x03, 0);
  EXPECT_EQ(vga.line_compare(), 307);
  EXPECT_EQ(vga.start_address(), 0);
  // Every plane from offset 3680 on is cleared; the split strip below it
  // is the scroller's to draw and is left alone.
  ASSERT_TRUE(dirty.dirtied_);
  for (uint32_t offset = 0; offset < 65536; ++offset) {
    for (uint32_t plane = 0; plane < 4; ++plane)
      ASSERT_EQ(Plane_Byte(m, offset, plane), offset < 3680 ? 0x5A : 0) << offset;
  }
  // Plain writes reach only the planes of the map mask: the screen is unchained.
  VGA_Write(4000, 0x77);
  for (uint32_t plane = 0; plane < 4; ++plane) EXPECT_EQ(Plane_Byte(m, 4000, plane), 0x77);
  EXPECT_EQ(Plane_Byte(m, 4001, 0), 0);
}

TEST(ModeXTest, IntoModeXKeepsMemorySplitAndStart) {
  pc::Machine m;
  BIOS_Set_Video_Mode(0x13);
  const std::vector<uint8_t> pic = Numbered_Picture(200, 3);
  std::copy(pic.begin(), pic.end(), VGA_Window());
  const std::vector<uint8_t> before(m.vga().memory().begin(), m.vga().memory().end());
  const uint16_t split = m.vga().line_compare();
  Into_ModeX_320x200();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), m.vga().memory().begin()));
  EXPECT_EQ(m.vga().line_compare(), split);
  EXPECT_EQ(m.vga().start_address(), 0);
  EXPECT_EQ(m.vga().sequencer(SEQ_MEMORY_MODE), 0x06);
  EXPECT_EQ(m.vga().crtc(CRTC_MODE_CONTROL), 0xE3);
  EXPECT_EQ(m.vga().crtc(CRTC_OFFSET), 40);
  // The mode 13h picture reads back unchanged through the planes: offset k
  // of plane p holds pixel 4k + p.
  std::vector<uint8_t> back(kFrameBytes);
  Read_ModeX_Screen(back.data());
  EXPECT_EQ(back, pic);
}

TEST(ModeXTest, SplitLineRegistersKeepTheirOtherBits) {
  struct Case {
    uint16_t line;
    uint8_t compare;
    bool bit8;
    bool bit9;
  };
  for (const Case c : {Case{307, 0x33, true, false}, Case{400, 0x90, true, false},
                       Case{0x2A5, 0xA5, false, true}, Case{0x0FF, 0xFF, false, false}}) {
    pc::Machine m;
    BIOS_Set_Video_Mode(0x13);
    Into_ModeX_320x200();
    const uint8_t overflow = m.vga().crtc(CRTC_OVERFLOW);
    const uint8_t max_scan = m.vga().crtc(CRTC_MAX_SCAN_LINE);
    Set_Split_Line(c.line);
    EXPECT_EQ(m.vga().crtc(CRTC_LINE_COMPARE), c.compare) << c.line;
    EXPECT_EQ(m.vga().crtc(CRTC_OVERFLOW), (overflow & ~0x10) | (c.bit8 ? 0x10 : 0)) << c.line;
    EXPECT_EQ(m.vga().crtc(CRTC_MAX_SCAN_LINE), (max_scan & ~0x40) | (c.bit9 ? 0x40 : 0)) << c.line;
    EXPECT_EQ(m.vga().line_compare(), c.line);
  }
}

TEST(ModeXTest, WriteScreenFillsExactlyItsRowsInEveryPlane) {
  struct Case {
    uint32_t rows;
    uint32_t source_row;
    uint16_t offset;
  };
  const std::vector<uint8_t> pic = Numbered_Picture(200, 11);
  // One row; the scroller's split strip; a row whose offsets wrap past 65535.
  for (const Case c : {Case{1, 0, 5000}, Case{46, 154, 0}, Case{1, 199, 65500}}) {
    pc::Machine m;
    Setup_Screen_ModeX();
    m.vga().memory().fill(0xEE);
    Write_Screen(c.rows, pic.data() + 320 * c.source_row, c.offset);
    const uint32_t count = 80 * c.rows;
    for (uint32_t k = 0; k < count; ++k) {
      for (uint32_t plane = 0; plane < 4; ++plane) {
        ASSERT_EQ(Plane_Byte(m, c.offset + k, plane), pic[320 * c.source_row + 4 * k + plane])
            << c.rows << " rows, offset " << k << " plane " << plane;
      }
    }
    for (uint32_t plane = 0; plane < 4; ++plane) {
      EXPECT_EQ(Plane_Byte(m, c.offset + count, plane), 0xEE) << c.rows;
      EXPECT_EQ(Plane_Byte(m, c.offset - 1u, plane), 0xEE) << c.rows;
    }
    EXPECT_EQ(m.vga().sequencer(SEQ_MAP_MASK), 0x08);
  }
}

TEST(ModeXTest, SplitStripShowsWhateverTheStartOffset) {
  pc::Machine m;
  Setup_Screen_ModeX();
  const std::vector<uint8_t> strip = Numbered_Picture(200, 1);
  const std::vector<uint8_t> page = Numbered_Picture(200, 99);
  Write_Screen(46, strip.data() + 320 * 154, 0);
  Write_Screen(154, page.data(), 16000);
  for (const uint16_t start : {uint16_t{3680}, uint16_t{16000}}) {
    Set_Start_Offset(start);
    const pc::Frame frame = Next_Frame(m);
    for (uint32_t row = 154; row < 200; ++row) {
      ASSERT_TRUE(
          std::equal(&frame.pixels[320 * row], &frame.pixels[320 * row + 320], &strip[320 * row]))
          << "row " << row << " start " << start;
    }
    if (start == 16000) {
      EXPECT_TRUE(std::equal(&frame.pixels[0], &frame.pixels[320 * 154], page.begin()));
    }
  }
  // Without a split the whole screen comes from the start offset.
  Set_Split_Line(400);
  Set_Start_Offset(16000);
  Write_Screen(200, page.data(), 16000);
  EXPECT_TRUE(std::equal(page.begin(), page.end(), Next_Frame(m).pixels.begin()));
}

TEST(ModeXTest, ReadScreenReadsOffsetZeroWhateverIsShown) {
  pc::Machine m;
  Setup_Screen_ModeX();
  Set_Split_Line(400);
  const std::vector<uint8_t> first = Numbered_Picture(200, 5);
  const std::vector<uint8_t> second = Numbered_Picture(200, 77);
  Write_Screen(200, first.data(), 0);
  Write_Screen(200, second.data(), 16000);
  Set_Start_Offset(16000);
  Next_Frame(m);
  std::vector<uint8_t> back(kFrameBytes);
  Read_ModeX_Screen(back.data());
  EXPECT_EQ(back, first);
}

TEST(ModeXTest, LatchedCopyMovesTheMaskedPlanesOfAGroup) {
  pc::Machine m;
  Setup_Screen_ModeX();
  for (uint32_t plane = 0; plane < 4; ++plane) {
    Plane_Byte(m, 40000, plane) = static_cast<uint8_t>(0x10 + plane);
    Plane_Byte(m, 20000, plane) = 0xEE;
  }
  Set_Write_Mode(1);
  EXPECT_EQ(m.vga().graphics(GC_MODE), 0x41);  // the mode set's other bits stay
  Set_Map_Mask(0x85);                          // bits 4..7 carry no planes
  Latched_Copy(40000, 20000);
  const std::array<uint8_t, 4> expected = {0x10, 0xEE, 0x12, 0xEE};
  for (uint32_t plane = 0; plane < 4; ++plane)
    EXPECT_EQ(Plane_Byte(m, 20000, plane), expected[plane]);
  Set_Write_Mode(0);
  EXPECT_EQ(m.vga().graphics(GC_MODE), 0x40);
}

TEST(ModeXTest, TextModeAtTheEnd) {
  pc::Machine m;
  Setup_Screen_ModeX();
  Into_Text_Mode();
  pc::Frame frame;
  m.vga().compose(frame);
  EXPECT_TRUE(frame.text);
}

}  // namespace
