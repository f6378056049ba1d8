#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "pc/host.h"
#include "pc/port_bus.h"
#include "pc/scheduler.h"
#include "pc/time.h"
#include "pc/zeroed.h"

namespace pc {

// A display memory cell (the four planes at one offset) is handled as one
// 32-bit word whose byte p is plane p.
static_assert(std::endian::native == std::endian::little);

// The VGA adapter: 256 KB of display memory as four planes, stored
// interleaved (byte 4*o + p is plane p, offset o) so that the chain-4 window
// of mode 13h is the first 64 KB of the array itself.
//
// The CPU's window access honours chain-4, the map mask, write modes 0 and
// 1 with the latches, and the read map select. Set/reset, data rotate, the
// logical function, the bit mask, read mode 1 and write modes 2 and 3 are
// kept as register values only: the modes in use leave them at pass-through
// (write modes 2 and 3 store like write mode 0).
//
// Timing is that of the 320x200 modes, whatever the mode: 800 dots by 449
// lines at 25.175 MHz, running from power-on. Input status is worked out
// from the time of the read; the two per-frame events (the end of the
// displayed lines, when the frame goes to the host, and the start of the
// vertical retrace, when the start address is latched) are timers. Each
// row of the frame is fetched from display memory as the beam reaches its
// first scan line, through the start address latched for the frame and
// the split line and row offset of that moment: a program that draws while
// the beam scans sees its picture torn where the beam met the drawing, as
// on the real adapter.
class Vga : public PortDevice {
 public:
  static constexpr uint32_t kPlaneSize = 65536;
  static constexpr uint32_t kMemorySize = 4 * kPlaneSize;

  static constexpr uint16_t kAttributeIndex = 0x3C0;  // index and data, by the flip-flop
  static constexpr uint16_t kAttributeRead = 0x3C1;
  static constexpr uint16_t kSeqIndex = 0x3C4;
  static constexpr uint16_t kSeqData = 0x3C5;
  static constexpr uint16_t kDacReadIndex = 0x3C7;  // reads give the DAC state
  static constexpr uint16_t kDacWriteIndex = 0x3C8;
  static constexpr uint16_t kDacData = 0x3C9;
  static constexpr uint16_t kGcIndex = 0x3CE;
  static constexpr uint16_t kGcData = 0x3CF;
  static constexpr uint16_t kCrtcIndex = 0x3D4;
  static constexpr uint16_t kCrtcData = 0x3D5;
  static constexpr uint16_t kInputStatus1 = 0x3DA;

  static constexpr uint8_t kSeqMapMask = 0x02;
  static constexpr uint8_t kSeqMemoryMode = 0x04;
  static constexpr uint8_t kGcReadMap = 0x04;
  static constexpr uint8_t kGcMode = 0x05;
  static constexpr uint8_t kGcMisc = 0x06;
  static constexpr uint8_t kCrtcOverflow = 0x07;
  static constexpr uint8_t kCrtcMaxScanLine = 0x09;
  static constexpr uint8_t kCrtcStartHigh = 0x0C;
  static constexpr uint8_t kCrtcStartLow = 0x0D;
  static constexpr uint8_t kCrtcRetraceEnd = 0x11;
  static constexpr uint8_t kCrtcOffset = 0x13;
  static constexpr uint8_t kCrtcLineCompare = 0x18;

  static constexpr uint8_t kChain4 = 0x08;           // sequencer memory mode
  static constexpr uint8_t kWriteModeBits = 0x03;    // graphics mode
  static constexpr uint8_t kReadMapBits = 0x03;      // read map select
  static constexpr uint8_t kGraphicsMode = 0x01;     // graphics misc: not text
  static constexpr uint8_t kProtect = 0x80;          // retrace end: CRTC 0..7 read-only
  static constexpr uint8_t kLineCompareBit8 = 0x10;  // overflow
  static constexpr uint8_t kLineCompareBit9 = 0x40;  // maximum scan line
  static constexpr uint8_t kDisplayDisabled = 0x01;  // input status 1
  static constexpr uint8_t kVerticalRetrace = 0x08;  // input status 1
  static constexpr uint8_t kKeepMemory = 0x80;       // set mode: do not clear

  static constexpr int64_t kDotHz = 25'175'000;
  static constexpr int64_t kDotsPerLine = 800;
  static constexpr int64_t kLinesPerFrame = 449;
  static constexpr int64_t kDotsPerFrame = kDotsPerLine * kLinesPerFrame;
  static constexpr int64_t kDisplayedDots = 640;
  static constexpr int kDisplayedLines = 400;
  static constexpr int kRetraceFirstLine = 412;
  static constexpr int kRetraceLastLine = 414;

  // Instant at which scan line `line` of display frame `frame` begins
  // (frame 0 began at power-on).
  static constexpr Time line_start(int64_t frame, int64_t line) {
    return clock_edge_time(frame * kDotsPerFrame + line * kDotsPerLine, kDotHz);
  }

  Vga(PortBus& bus, Scheduler& scheduler, Host& host);
  ~Vga() override;
  Vga(const Vga&) = delete;
  Vga& operator=(const Vga&) = delete;

  // Video BIOS interrupt 10h, AH = 00h.
  void set_mode(uint8_t mode);

  // The window at 0xA0000 as the CPU sees it in mode 13h.
  uint8_t* window() { return memory_->data(); }
  std::array<uint8_t, kMemorySize>& memory() { return *memory_; }
  const std::array<uint8_t, kMemorySize>& memory() const { return *memory_; }

  // CPU access to the window at `offset` through the sequencer and the
  // graphics controller.
  uint8_t window_read(uint16_t offset) {
    const uint8_t* cell = &(*memory_)[cell_of(offset)];
    std::memcpy(&latches_, cell, sizeof latches_);
    return cell[chain4_ ? offset & 3u : read_map_];
  }
  void window_write(uint16_t offset, uint8_t value) {
    uint8_t* cell = &(*memory_)[cell_of(offset)];
    const uint32_t planes =
        chain4_ ? kPlaneBytes[map_mask_ & (1u << (offset & 3u))] : write_planes_;
    const uint32_t source = write_mode_ == 1 ? latches_ : value * 0x01010101u;
    uint32_t word;
    std::memcpy(&word, cell, sizeof word);
    word = (word & ~planes) | (source & planes);
    std::memcpy(cell, &word, sizeof word);
  }
  // A 32-bit store: its bytes go to four successive window offsets.
  void window_write32(uint16_t offset, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) {
      window_write(static_cast<uint16_t>(offset + i), static_cast<uint8_t>(value >> (8 * i)));
    }
  }

  // window_write(offset + i, values[i]) for each i < count, as one block
  // move where the block allows.
  void window_write_block(uint16_t offset, const uint8_t* values, uint32_t count);
  // window_read(source + i) then window_write(destination + i, 0) for each
  // i < count whose which[i] is non-zero: the latched copies of write
  // mode 1 as one block move where the block allows.
  void latched_copies(uint16_t source, uint16_t destination, const uint8_t* which, uint32_t count);

  // The DAC, 6-bit components, entry i at 3i (red), 3i+1, 3i+2.
  const std::array<uint8_t, 768>& dac() const { return dac_; }
  uint8_t sequencer(uint8_t index) const { return seq_[index]; }
  uint8_t graphics(uint8_t index) const { return gc_[index]; }
  uint8_t crtc(uint8_t index) const { return crtc_[index]; }
  uint16_t start_address() const {
    return static_cast<uint16_t>(crtc_[kCrtcStartHigh] << 8 | crtc_[kCrtcStartLow]);
  }
  // The start address as latched at the last vertical retrace: the one the
  // next displayed frame shows.
  uint16_t latched_start() const { return latched_start_; }
  // The split line in scan lines (10 bits).
  uint16_t line_compare() const;

  // The whole 320x200 picture as the CRTC would scan it from memory now.
  void compose(Frame& out) const;

  uint8_t read_port(uint16_t port) override;
  void write_port(uint16_t port, uint8_t value) override;

 private:
  static constexpr std::array<uint32_t, 16> kPlaneBytes = [] {
    std::array<uint32_t, 16> bytes{};
    for (uint32_t planes = 0; planes < 16; ++planes) {
      for (uint32_t p = 0; p < 4; ++p) {
        if (planes & (1u << p)) bytes[planes] |= 0xFFu << (8 * p);
      }
    }
    return bytes;
  }();

  // Chain-4 reaches plane a mod 4 at offset a div 4: byte a of the array.
  uint32_t cell_of(uint16_t offset) const { return chain4_ ? offset & ~3u : 4u * offset; }

  void load_mode_registers(bool graphics);
  void update_access();
  void write_crtc(uint8_t value);
  void write_attribute(uint8_t value);
  void write_dac(uint8_t value);
  uint8_t read_dac();
  uint8_t input_status() const;
  void copy_row(uint32_t offset, uint8_t* dst) const;
  void compose_row(uint32_t row, uint8_t* dst) const;
  // Fetches the rows of the frame being scanned whose first scan line
  // starts by t.
  void scan_until(Time t);
  void end_displayed_lines();
  void start_retrace();
  // First frame whose given line starts at or after now.
  int64_t next_frame_at_line(int64_t line) const;

  Scheduler& scheduler_;
  Host& host_;
  Zeroed<std::array<uint8_t, kMemorySize>> memory_;

  std::array<uint8_t, 5> seq_{};
  std::array<uint8_t, 9> gc_{};
  std::array<uint8_t, 25> crtc_{};
  std::array<uint8_t, 21> attr_{};
  uint8_t seq_index_ = 0;
  uint8_t gc_index_ = 0;
  uint8_t crtc_index_ = 0;
  uint8_t attr_index_ = 0;
  bool attr_data_next_ = false;

  // Window access state derived from the registers.
  bool chain4_ = false;
  uint8_t write_mode_ = 0;
  uint8_t read_map_ = 0;
  uint8_t map_mask_ = 0;
  uint32_t write_planes_ = 0;
  uint32_t latches_ = 0;

  std::array<uint8_t, 768> dac_{};
  std::array<uint8_t, 3> dac_pending_{};
  uint8_t dac_write_index_ = 0;
  uint8_t dac_write_component_ = 0;
  uint8_t dac_read_index_ = 0;
  uint8_t dac_read_component_ = 0;
  bool dac_reading_ = false;

  uint16_t latched_start_ = 0;
  int64_t display_frame_ = 0;  // frame whose displayed lines end next
  uint32_t rows_fetched_ = 0;  // rows of display_frame_ in frame_ so far
  int64_t retrace_frame_ = 0;  // frame whose retrace starts next
  Frame frame_;
  Timer display_end_timer_;
  Timer retrace_timer_;
  PortMapping low_ports_;
  PortMapping crtc_ports_;
};

}  // namespace pc
