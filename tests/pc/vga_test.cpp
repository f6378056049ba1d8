#include "services/vga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "services/pc_services.h"

namespace {

using pc::Vga;

class RecordingHost : public pc::Host {
 public:
  void frame(const pc::Frame& f) override { frames.push_back(f); }
  std::vector<pc::Frame> frames;
};

class VgaTest : public ::testing::Test {
 protected:
  Vga& vga() { return m.vga(); }

  void wait_until(pc::Time t) {
    while (m.now() < t) Idle();
  }
  // Runs until the frame with this number has gone to the host.
  const pc::Frame& frame(uint64_t number) {
    wait_until(Vga::line_start(static_cast<int64_t>(number), Vga::kDisplayedLines));
    EXPECT_EQ(host.frames.back().number, number);
    return host.frames.back();
  }
  // Input status 1 as a read that happens exactly at t.
  uint8_t status_at(pc::Time t) {
    m.scheduler().advance_to(t - pc::Machine::kBusCycle);
    return inp(INPUT_STATUS_1);
  }

  static void crtc_write(uint8_t index, uint8_t value) {
    outpw(CRTC_INDEX, static_cast<uint16_t>(index | value << 8));
  }
  static uint8_t crtc_read(uint8_t index) {
    outp(CRTC_INDEX, index);
    return inp(CRTC_DATA);
  }
  static void set_map_mask(uint8_t planes) {
    outpw(SEQ_INDEX, static_cast<uint16_t>(SEQ_MAP_MASK | planes << 8));
  }
  static void set_write_mode(uint8_t mode) {
    outp(GC_INDEX, GC_MODE);
    outp(GC_DATA, static_cast<uint8_t>((inp(GC_DATA) & ~3) | mode));
  }
  static void set_read_map(uint8_t plane) {
    outpw(GC_INDEX, static_cast<uint16_t>(GC_READ_MAP | plane << 8));
  }
  static uint8_t read_plane(uint8_t plane, uint16_t offset) {
    set_read_map(plane);
    return VGA_Read(offset);
  }
  static void set_split_line(uint16_t line) {
    crtc_write(CRTC_LINE_COMPARE, static_cast<uint8_t>(line));
    const uint8_t max_scan = crtc_read(CRTC_MAX_SCAN_LINE);
    crtc_write(CRTC_MAX_SCAN_LINE, static_cast<uint8_t>((max_scan & ~0x40) | (line >> 9 & 1) << 6));
    const uint8_t overflow = crtc_read(CRTC_OVERFLOW);
    crtc_write(CRTC_OVERFLOW, static_cast<uint8_t>((overflow & ~0x10) | (line >> 8 & 1) << 4));
  }
  static void set_start(uint16_t offset) {
    crtc_write(CRTC_START_HIGH, static_cast<uint8_t>(offset >> 8));
    crtc_write(CRTC_START_LOW, static_cast<uint8_t>(offset));
  }
  // Mode 13h made unchained with 80-offset rows, as the program does it.
  static void unchained_mode() {
    BIOS_Set_Video_Mode(0x13);
    outpw(SEQ_INDEX, SEQ_MEMORY_MODE | 0x06 << 8);
    outpw(SEQ_INDEX, SEQ_RESET | 0x01 << 8);
    outpw(SEQ_INDEX, SEQ_RESET | 0x03 << 8);
    crtc_write(CRTC_VRETRACE_END, crtc_read(CRTC_VRETRACE_END) & 0x7F);
    crtc_write(CRTC_UNDERLINE, 0x00);
    crtc_write(CRTC_MODE_CONTROL, 0xE3);
    crtc_write(CRTC_OFFSET, 40);
  }
  // Every plane byte different from its neighbours, so that any misplaced
  // row or pixel shows.
  void fill_memory_with_pattern() {
    auto& memory = vga().memory();
    for (uint32_t i = 0; i < memory.size(); ++i) {
      memory[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 13 + (i >> 16));
    }
  }
  uint8_t plane_byte(uint32_t plane, uint32_t offset) {
    return vga().memory()[4 * (offset & 0xFFFF) + plane];
  }

  RecordingHost host;
  pc::Machine m{host};
};

bool in_retrace() {
  return inp(INPUT_STATUS_1) & VRETRACE;
}

// Channel 2 as a stopwatch from the end of one retrace to the end of the
// next, with interrupts off, returning at the start of the following one.
uint32_t measure_frame_length() {
  while (in_retrace()) {
  }
  while (!in_retrace()) {
  }
  outp(0x61, inp(0x61) | 1);
  outp(0x43, 0xB8);
  _disable();
  while (in_retrace()) {
  }
  outp(0x42, 0);
  outp(0x42, 0);
  while (!in_retrace()) {
  }
  while (in_retrace()) {
  }
  outp(0x43, 0x88);
  outp(0x61, inp(0x61) & ~1);
  const uint16_t count = static_cast<uint16_t>(inp(0x42) | inp(0x42) << 8);
  const uint32_t ticks = static_cast<uint16_t>(65536 - count);
  _enable();
  while (!in_retrace()) {
  }
  return ticks;
}

TEST_F(VgaTest, FrameMeasuredWithPitChannel2Is17025Ticks) {
  BIOS_Set_Video_Mode(0x13);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(measure_frame_length(), 17025, 2);
  EXPECT_TRUE(in_retrace());
}

TEST_F(VgaTest, RetraceBitCoversLines412To414OfEveryFrame) {
  for (int64_t f : {0, 1, 2, 300}) {
    const pc::Time start = Vga::line_start(f, 412);
    const pc::Time end = Vga::line_start(f, 415);
    EXPECT_FALSE(status_at(start - 1) & VRETRACE) << f;
    EXPECT_TRUE(status_at(start) & VRETRACE) << f;
    EXPECT_TRUE(status_at(end - 1) & VRETRACE) << f;
    EXPECT_FALSE(status_at(end) & VRETRACE) << f;
  }
}

TEST_F(VgaTest, RetraceRepeatsAt70Point086Hz) {
  std::vector<pc::Time> starts;
  bool was = in_retrace();
  while (starts.size() < 101) {
    const bool now = in_retrace();
    if (now && !was) starts.push_back(m.now());
    was = now;
  }
  const double hz = 100.0 * pc::kSecond / static_cast<double>(starts.back() - starts.front());
  EXPECT_NEAR(hz, 70.086, 0.001);
}

TEST_F(VgaTest, DisplayEnableBitIsSetOutsideTheDisplayedArea) {
  const int64_t f = 3;
  const pc::Time dot = pc::clock_edge_time(1, Vga::kDotHz);
  EXPECT_EQ(status_at(Vga::line_start(f, 0)) & 1, 0);
  EXPECT_EQ(status_at(Vga::line_start(f, 10) + 639 * dot) & 1, 0);
  EXPECT_EQ(status_at(Vga::line_start(f, 10) + 641 * dot) & 1, 1);
  EXPECT_EQ(status_at(Vga::line_start(f, 399) + 100 * dot) & 1, 0);
  EXPECT_EQ(status_at(Vga::line_start(f, 400)) & 1, 1);
  EXPECT_EQ(status_at(Vga::line_start(f, 448) + 100 * dot) & 1, 1);
  EXPECT_EQ(status_at(Vga::line_start(f + 1, 0)) & 1, 0);
}

TEST_F(VgaTest, FramesGoToTheHostAtTheEndOfTheDisplayedLines) {
  BIOS_Set_Video_Mode(0x13);
  VGA_Window()[0] = 42;
  wait_until(Vga::line_start(2, 400) + 1);
  ASSERT_EQ(host.frames.size(), 3u);
  for (uint64_t f = 0; f < 3; ++f) {
    EXPECT_EQ(host.frames[f].number, f);
    EXPECT_EQ(host.frames[f].time, Vga::line_start(static_cast<int64_t>(f), 400));
    EXPECT_FALSE(host.frames[f].text);
    EXPECT_EQ(host.frames[f].pixels[0], 42);
    EXPECT_EQ(host.frames[f].dac, vga().dac());
  }
}

// A host that reads no pixels still gets every frame at its instant; only
// the composing is left out.
TEST(VgaUnreadPixelsTest, FramesStillArriveUncomposed) {
  struct NoPixels : RecordingHost {
    bool reads_pixels() const override { return false; }
  } host;
  pc::Machine m(host);
  BIOS_Set_Video_Mode(0x13);
  VGA_Window()[0] = 42;
  while (m.now() <= Vga::line_start(2, 400)) Idle();
  ASSERT_EQ(host.frames.size(), 3u);
  for (uint64_t f = 0; f < 3; ++f) {
    EXPECT_EQ(host.frames[f].number, f);
    EXPECT_EQ(host.frames[f].time, Vga::line_start(static_cast<int64_t>(f), 400));
    EXPECT_EQ(host.frames[f].pixels[0], 0);
  }
}

TEST_F(VgaTest, TextModeFramesAreBlank) {
  EXPECT_TRUE(frame(0).text);  // the BIOS leaves text mode at power-on
  BIOS_Set_Video_Mode(0x13);
  std::fill_n(VGA_Window(), 64000, 7);
  EXPECT_FALSE(frame(1).text);
  EXPECT_EQ(frame(1).pixels[63999], 7);
  BIOS_Set_Video_Mode(0x02);
  const pc::Frame& text = frame(2);
  EXPECT_TRUE(text.text);
  for (uint8_t pixel : text.pixels) ASSERT_EQ(pixel, 0);
}

TEST_F(VgaTest, Mode13hClearsMemoryAndLoadsStandardRegisters) {
  vga().memory().fill(0xFF);
  BIOS_Set_Video_Mode(0x13);
  for (uint8_t byte : vga().memory()) ASSERT_EQ(byte, 0);
  outp(SEQ_INDEX, SEQ_MEMORY_MODE);
  EXPECT_EQ(inp(SEQ_DATA), 0x0E);
  EXPECT_EQ(vga().sequencer(SEQ_MAP_MASK), 0x0F);
  EXPECT_EQ(vga().graphics(GC_MODE), 0x40);
  EXPECT_EQ(vga().graphics(GC_READ_MAP), 0);
  EXPECT_EQ(crtc_read(CRTC_OFFSET), 40);
  EXPECT_EQ(crtc_read(CRTC_MAX_SCAN_LINE), 0x41);
  EXPECT_EQ(crtc_read(CRTC_OVERFLOW), 0x1F);
  EXPECT_EQ(crtc_read(CRTC_UNDERLINE), 0x40);
  EXPECT_EQ(crtc_read(CRTC_MODE_CONTROL), 0xA3);
  EXPECT_EQ(vga().line_compare(), 1023);
  EXPECT_EQ(vga().start_address(), 0);
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(vga().dac()[3 * i + 1], i >> 2);
  // Bit 7 of the mode number keeps display memory.
  VGA_Window()[100] = 5;
  BIOS_Set_Video_Mode(0x93);
  EXPECT_EQ(VGA_Window()[100], 5);
}

TEST_F(VgaTest, StartAddressIsLatchedAtRetraceStartAndShownFromTheNextFrame) {
  unchained_mode();
  set_split_line(400);
  fill_memory_with_pattern();
  m.scheduler().advance_to(Vga::line_start(0, 100));
  set_start(16000);
  EXPECT_EQ(frame(0).pixels[0], plane_byte(0, 0));
  EXPECT_EQ(frame(1).pixels[0], plane_byte(0, 16000));
  // Written just after the latch: two frames later.
  m.scheduler().advance_to(Vga::line_start(1, 412) + pc::kMicrosecond);
  set_start(32000);
  EXPECT_EQ(frame(2).pixels[0], plane_byte(0, 16000));
  EXPECT_EQ(frame(3).pixels[0], plane_byte(0, 32000));
  EXPECT_EQ(vga().latched_start(), 32000);
}

// The beam fetches row r of a frame at the start of scan line 2r: a write
// before that shows in the frame, one after it waits for the next frame,
// whatever the program's drawing rhythm.
TEST_F(VgaTest, EachRowShowsMemoryAsTheBeamReachedIt) {
  unchained_mode();
  set_split_line(400);
  set_map_mask(0x0F);
  auto fill_rows = [](uint32_t first, uint32_t last, uint8_t value) {
    for (uint32_t o = 80 * first; o < 80 * (last + 1); ++o)
      VGA_Write(static_cast<uint16_t>(o), value);
  };
  fill_rows(0, 199, 0x11);
  m.scheduler().advance_to(Vga::line_start(2, 420));
  fill_rows(0, 9, 0x22);  // before the frame's scan
  m.scheduler().advance_to(Vga::line_start(3, 200));
  fill_rows(0, 199, 0x33);  // during it: row 100 has just been fetched
  m.scheduler().advance_to(Vga::line_start(3, 399) + pc::kMicrosecond);
  fill_rows(199, 199, 0x44);  // on the last row's second scan line: too late
  auto row_of = [](const pc::Frame& f, uint32_t row) {
    const auto* first = &f.pixels[320 * row];
    return std::all_of(first, first + 320, [&](uint8_t p) { return p == *first; }) ? *first : -1;
  };
  const pc::Frame& torn = frame(3);
  for (uint32_t row = 0; row < 200; ++row) {
    ASSERT_EQ(row_of(torn, row), row < 10 ? 0x22 : row <= 100 ? 0x11 : 0x33) << "row " << row;
  }
  m.scheduler().advance_to(Vga::line_start(3, 405));
  fill_rows(0, 199, 0x55);  // after it
  const pc::Frame& next = frame(4);
  for (uint32_t row = 0; row < 200; ++row) ASSERT_EQ(row_of(next, row), 0x55) << "row " << row;
}

// To the picosecond: memory changed just before a row's first scan line
// starts shows in the frame, memory changed at that instant does not, for
// every row of the frame.
TEST_F(VgaTest, EachRowIsFetchedAtTheInstantItsFirstScanLineStarts) {
  unchained_mode();
  set_split_line(400);
  auto& memory = vga().memory();
  const auto set_row = [&](uint32_t row, uint8_t value) {
    std::memset(&memory[320 * row], value, 320);
  };
  for (uint32_t row = 0; row < 200; ++row) {
    const pc::Time start = Vga::line_start(3, 2 * static_cast<int64_t>(row));
    m.scheduler().advance_to(start - 1);
    set_row(row, static_cast<uint8_t>(row + 1));
    m.scheduler().advance_to(start);
    set_row(row, 0xFF);
  }
  const pc::Frame& f = frame(3);
  for (uint32_t row = 0; row < 200; ++row) {
    const auto* first = &f.pixels[320 * row];
    ASSERT_TRUE(std::all_of(first, first + 320, [&](uint8_t p) { return p == row + 1; }))
        << "row " << row;
  }
}

// A page flip written during a frame waits for the retrace; a page drawn
// meanwhile is still the one the beam shows, from where the beam is on.
TEST_F(VgaTest, PageDrawnBeforeTheFlipIsLatchedShowsBelowTheBeam) {
  unchained_mode();
  set_split_line(400);
  set_map_mask(0x0F);
  for (uint32_t o = 0; o < 32000; ++o) VGA_Write(static_cast<uint16_t>(o), o < 16000 ? 1 : 2);
  m.scheduler().advance_to(Vga::line_start(1, 100));
  set_start(16000);  // latched at frame 1's retrace: frame 2 shows page 2
  m.scheduler().advance_to(Vga::line_start(2, 100));
  set_start(0);  // frame 3 shows page 1 again
  for (uint32_t o = 16000; o < 32000; ++o) VGA_Write(static_cast<uint16_t>(o), 3);
  m.scheduler().advance_to(Vga::line_start(2, 412) + pc::kMicrosecond);
  set_start(16000);  // just after frame 2's latch: frame 4
  const pc::Frame& drawn = frame(2);
  for (uint32_t row = 0; row < 200; ++row) {
    ASSERT_EQ(drawn.pixels[320 * row + 7], row <= 50 ? 2 : 3) << "row " << row;
  }
  EXPECT_EQ(frame(3).pixels[320 * 199], 1);
  EXPECT_EQ(frame(4).pixels[0], 3);
}

struct SplitCase {
  uint16_t split;
  uint16_t start;
};
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << "split " << c.split << ", start " << c.start;
}

class VgaSplitTest : public VgaTest, public ::testing::WithParamInterface<SplitCase> {};

// Pixel (x, r) of a row that begins at offset B is plane x mod 4, offset
// B + x div 4; scan lines after the split line fetch rows from offset 0.
TEST_P(VgaSplitTest, ScreenShowsTheStartAreaThenTheSplitArea) {
  const SplitCase c = GetParam();
  unchained_mode();
  fill_memory_with_pattern();
  set_split_line(c.split);
  set_start(c.start);
  const pc::Frame& f = frame(2);
  for (uint32_t r = 0; r < 200; ++r) {
    const uint32_t scan_line = 2 * r;
    const uint32_t row_start =
        scan_line <= c.split ? c.start + 80 * r : 80 * ((scan_line - c.split - 1) / 2);
    for (uint32_t x = 0; x < 320; ++x) {
      ASSERT_EQ(f.pixels[320 * r + x], plane_byte(x % 4, row_start + x / 4))
          << "row " << r << " x " << x;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Splits, VgaSplitTest,
                         ::testing::Values(SplitCase{307, 0}, SplitCase{307, 16000},
                                           SplitCase{307, 65000},  // rows wrap past offset 65535
                                           SplitCase{306, 3680}, SplitCase{0, 3680},
                                           SplitCase{400, 16000}, SplitCase{1023, 40000}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                           return "Split" + std::to_string(info.param.split) + "Start" +
                                  std::to_string(info.param.start);
                         });

TEST_F(VgaTest, Split307PutsOffsets0To3679OnRows154To199) {
  unchained_mode();
  set_map_mask(0x0F);
  for (uint32_t o = 0; o < 65536; ++o) VGA_Write(static_cast<uint16_t>(o), o < 3680 ? 0xAA : 0x55);
  set_split_line(307);
  for (uint16_t start : {uint16_t{3680}, uint16_t{16000}, uint16_t{53216}}) {
    set_start(start);
    wait_until(m.now() + 2 * pc::clock_edge_time(Vga::kDotsPerFrame, Vga::kDotHz));
    const pc::Frame& f = host.frames.back();
    for (uint32_t i = 0; i < 64000; ++i) {
      ASSERT_EQ(f.pixels[i], i >= 320 * 154 ? 0xAA : 0x55) << "start " << start << " pixel " << i;
    }
  }
}

TEST_F(VgaTest, WriteMode0StoresThroughTheMapMask) {
  unchained_mode();
  set_map_mask(0x0F);
  VGA_Write(5, 0x11);
  set_map_mask(0x0A);
  VGA_Write(5, 0x77);
  EXPECT_EQ(read_plane(0, 5), 0x11);
  EXPECT_EQ(read_plane(1, 5), 0x77);
  EXPECT_EQ(read_plane(2, 5), 0x11);
  EXPECT_EQ(read_plane(3, 5), 0x77);
  EXPECT_EQ(plane_byte(1, 4), 0);
  EXPECT_EQ(plane_byte(1, 6), 0);
  // A 32-bit store spreads over four offsets of the planes selected.
  set_map_mask(0x01);
  VGA_Write32(10, 0x44332211);
  for (uint8_t i = 0; i < 4; ++i) {
    EXPECT_EQ(plane_byte(0, 10u + i), 0x11 * (i + 1));
    EXPECT_EQ(plane_byte(1, 10u + i), 0);
  }
}

TEST_F(VgaTest, LatchedCopyMovesFourPixelsFilteredByTheMapMask) {
  unchained_mode();
  for (uint8_t p = 0; p < 4; ++p) {
    set_map_mask(static_cast<uint8_t>(1 << p));
    VGA_Write(100, static_cast<uint8_t>(0x10 + p));
  }
  set_map_mask(0x0F);
  VGA_Write(200, 0xEE);
  set_write_mode(1);
  set_map_mask(0x05);
  VGA_Read(100);
  VGA_Write(200, 0x00);  // the value written is ignored
  set_write_mode(0);
  const uint8_t expected[4] = {0x10, 0xEE, 0x12, 0xEE};
  for (uint8_t p = 0; p < 4; ++p) EXPECT_EQ(read_plane(p, 200), expected[p]) << int{p};
  EXPECT_EQ(plane_byte(0, 100), 0x10);  // the source is untouched
}

// Mode 13h, left chained or not, in the write mode and map mask given, its
// memory filled with a pattern of `step` and `shift`: a block operation and
// the byte-at-a-time form it equals start from the same state.
void Prepare_Block_Case(Vga& vga, bool chained, uint8_t write_mode, uint8_t map_mask, uint32_t step,
                        int shift) {
  BIOS_Set_Video_Mode(0x13);
  if (!chained) outpw(SEQ_INDEX, SEQ_MEMORY_MODE | 0x06 << 8);
  outpw(GC_INDEX, static_cast<uint16_t>(GC_MODE | (0x40 | write_mode) << 8));
  outpw(SEQ_INDEX, static_cast<uint16_t>(SEQ_MAP_MASK | map_mask << 8));
  for (uint32_t i = 0; i < Vga::kMemorySize; ++i) {
    vga.memory()[i] = static_cast<uint8_t>(i * step + (i >> shift));
  }
}

// The block write against the writes one at a time: unchained through map
// masks of one and of several planes, past the end of the planes, in
// chain-4 and in write mode 1 (where the latches are written).
TEST(VgaWriteBlockTest, EqualsTheWritesOneAtATime) {
  struct Case {
    uint16_t offset;
    uint32_t count;
    uint8_t map_mask;
    bool chained;
    uint8_t write_mode;
  };
  const Case cases[] = {{16000, 16000, 0x04, false, 0}, {300, 999, 0x0B, false, 0},
                        {65000, 1000, 0x01, false, 0},  {77, 500, 0x0F, true, 0},
                        {900, 300, 0x06, false, 1},     {5, 0, 0x0F, false, 0}};
  std::vector<uint8_t> values(16000);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<uint8_t>(i * 131 + 7);
  for (const Case& c : cases) {
    std::vector<uint8_t> results[2];
    for (int fast = 0; fast < 2; ++fast) {
      pc::Machine m;
      Vga& vga = m.vga();
      Prepare_Block_Case(vga, c.chained, c.write_mode, c.map_mask, 29, 12);
      vga.window_read(4321);
      if (fast) {
        vga.window_write_block(c.offset, values.data(), c.count);
      } else {
        for (uint32_t i = 0; i < c.count; ++i)
          vga.window_write(static_cast<uint16_t>(c.offset + i), values[i]);
      }
      results[fast].assign(vga.memory().begin(), vga.memory().end());
    }
    EXPECT_TRUE(results[0] == results[1]) << "at " << c.offset << ", " << c.count << " bytes";
  }
}

// The block move of latched copies against the copies one at a time, on the
// same memory: blocks apart, overlapping either way (by less than and by as
// many cells as the block move takes at once), wrapping past the end
// of the planes, in chain-4 and in write mode 0 (where a copy is a write of
// 0), with cells left out, a long run of them at the end.
TEST(VgaLatchedCopiesTest, EqualsTheCopiesOneAtATime) {
  struct Case {
    uint16_t source, destination;
    uint32_t count;
    bool chained;
    uint8_t write_mode;
  };
  const Case cases[] = {
      {28320, 16000, 3000, false, 1}, {100, 140, 200, false, 1},    {140, 100, 200, false, 1},
      {65500, 1000, 100, false, 1},   {1000, 65500, 100, false, 1}, {5, 9, 64, true, 1},
      {300, 700, 100, false, 0},      {0, 0, 0, false, 1},          {100, 101, 200, false, 1},
      {100, 103, 203, false, 1},      {100, 104, 200, false, 1},    {101, 100, 200, false, 1}};
  std::vector<uint8_t> which(3000);
  // The last 50 cells are left out: the latches come from the one before.
  for (size_t i = 0; i < 2950; ++i) which[i] = (i * 7919 % 13) < 9 ? 1 : 0;
  for (const Case& c : cases) {
    std::vector<uint8_t> results[2];
    uint32_t latches[2];
    for (int fast = 0; fast < 2; ++fast) {
      pc::Machine m;
      Vga& vga = m.vga();
      Prepare_Block_Case(vga, c.chained, c.write_mode, 0x0B, 31, 11);
      if (fast) {
        vga.latched_copies(c.source, c.destination, which.data(), c.count);
      } else {
        for (uint32_t i = 0; i < c.count; ++i) {
          if (!which[i]) continue;
          vga.window_read(static_cast<uint16_t>(c.source + i));
          vga.window_write(static_cast<uint16_t>(c.destination + i), 0);
        }
      }
      results[fast].assign(vga.memory().begin(), vga.memory().end());
      // The latches show in a copy of their own, into a cell nothing wrote.
      outpw(GC_INDEX, GC_MODE | 0x41 << 8);
      outpw(SEQ_INDEX, SEQ_MAP_MASK | 0x0F << 8);
      vga.window_write(40000, 0);
      std::memcpy(
          &latches[fast],
          &vga.memory()[vga.sequencer(Vga::kSeqMemoryMode) & Vga::kChain4 ? 40000 : 4 * 40000],
          sizeof(uint32_t));
    }
    EXPECT_TRUE(results[0] == results[1]) << c.source << " to " << c.destination;
    EXPECT_EQ(latches[0], latches[1]) << c.source << " to " << c.destination;
  }
}

TEST_F(VgaTest, ChainedWindowAccessReachesTheLinearFrame) {
  BIOS_Set_Video_Mode(0x13);
  VGA_Write(0x1235, 9);
  EXPECT_EQ(VGA_Window()[0x1235], 9);
  EXPECT_EQ(VGA_Window()[0x1234], 0);
  EXPECT_EQ(VGA_Window()[0x1236], 0);
  VGA_Window()[0x2002] = 3;
  EXPECT_EQ(VGA_Read(0x2002), 3);
  EXPECT_EQ(plane_byte(2, 0x800), 3);
}

TEST_F(VgaTest, DacReadAndWriteIndexesAdvanceSeparately) {
  outp(DAC_WRITE_INDEX, 255);
  const uint8_t colours[6] = {1, 2, 3, 0xFF, 0x40, 63};
  outp(DAC_READ_INDEX, 255);
  for (int i = 0; i < 2; ++i) outp(DAC_DATA, colours[i]);
  EXPECT_EQ(inp(DAC_DATA), 255 >> 2);  // the entry changes with its third component
  for (int i = 2; i < 6; ++i) outp(DAC_DATA, colours[i]);
  const auto& dac = vga().dac();
  EXPECT_EQ(dac[765], 1);
  EXPECT_EQ(dac[767], 3);
  EXPECT_EQ(dac[0], 0x3F);  // the write index wrapped to 0; values are 6-bit
  EXPECT_EQ(dac[1], 0x00);
  EXPECT_EQ(dac[2], 63);
  EXPECT_EQ(inp(DAC_WRITE_INDEX), 1);
  // The read position went on from where it was, independent of the writes.
  EXPECT_EQ(inp(DAC_DATA), 2);
  EXPECT_EQ(inp(DAC_DATA), 3);
  EXPECT_EQ(inp(DAC_DATA), 0x3F);
  EXPECT_EQ(inp(DAC_DATA), 0x00);
  EXPECT_EQ(inp(DAC_DATA), 63);
}

TEST_F(VgaTest, ProtectBitGuardsCrtc0To7ExceptSplitBit8) {
  BIOS_Set_Video_Mode(0x13);
  ASSERT_TRUE(crtc_read(CRTC_VRETRACE_END) & 0x80);
  crtc_write(0x01, 0x12);
  EXPECT_EQ(crtc_read(0x01), 0x4F);
  crtc_write(CRTC_OVERFLOW, 0x00);
  EXPECT_EQ(crtc_read(CRTC_OVERFLOW), 0x0F);
  crtc_write(CRTC_START_HIGH, 0x12);  // above 7: never protected
  EXPECT_EQ(crtc_read(CRTC_START_HIGH), 0x12);
  crtc_write(CRTC_VRETRACE_END, crtc_read(CRTC_VRETRACE_END) & 0x7F);
  crtc_write(0x01, 0x12);
  EXPECT_EQ(crtc_read(0x01), 0x12);
}

TEST_F(VgaTest, InputStatusReadResetsTheAttributeFlipFlop) {
  outp(0x3C0, 0x10);  // index; the next write would be data
  inp(INPUT_STATUS_1);
  outp(0x3C0, 0x12);  // index again
  outp(0x3C0, 0x41);
  EXPECT_EQ(inp(0x3C0), 0x12);
  EXPECT_EQ(inp(0x3C1), 0x41);
}

}  // namespace
