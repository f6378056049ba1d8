#include "pc/vga.h"

namespace pc {

namespace {

// Register values the video BIOS programs, as in its parameter tables.
struct ModeRegisters {
  std::array<uint8_t, 5> seq;
  std::array<uint8_t, 9> gc;
  std::array<uint8_t, 25> crtc;
  std::array<uint8_t, 21> attr;
};

constexpr ModeRegisters kMode13h = {
    {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
     0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
};

// 80x25 text, 400 scan lines.
constexpr ModeRegisters kText = {
    {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
};

constexpr uint8_t kMode13 = 0x13;
constexpr uint8_t kModeBits = 0x7F;
constexpr uint8_t kAttrIndexBits = 0x1F;
constexpr uint8_t kDacStateReading = 0x03;
constexpr uint8_t kComponentBits = 0x3F;
constexpr uint16_t kCrtcLastProtected = 0x07;

using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Cells4 = uint32_t __attribute__((vector_size(16)));
using Pairs8 = uint16_t __attribute__((vector_size(16)));
constexpr uint32_t kCopyStep = 16;

// Sixteen cells' flags as byte masks (0 or 0xFF) widened to four vectors of
// 32-bit masks, each byte interleaved with itself twice: the widening that
// vector units do in one instruction a step.
void cell_masks(Bytes16 set, Cells4 (&masks)[4]) {
  const Bytes16 low =
      __builtin_shufflevector(set, set, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const Bytes16 high = __builtin_shufflevector(set, set, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13,
                                               29, 14, 30, 15, 31);
  const auto low_pairs = reinterpret_cast<Pairs8>(low);
  const auto high_pairs = reinterpret_cast<Pairs8>(high);
  masks[0] = reinterpret_cast<Cells4>(
      __builtin_shufflevector(low_pairs, low_pairs, 0, 8, 1, 9, 2, 10, 3, 11));
  masks[1] = reinterpret_cast<Cells4>(
      __builtin_shufflevector(low_pairs, low_pairs, 4, 12, 5, 13, 6, 14, 7, 15));
  masks[2] = reinterpret_cast<Cells4>(
      __builtin_shufflevector(high_pairs, high_pairs, 0, 8, 1, 9, 2, 10, 3, 11));
  masks[3] = reinterpret_cast<Cells4>(
      __builtin_shufflevector(high_pairs, high_pairs, 4, 12, 5, 13, 6, 14, 7, 15));
}

}  // namespace

Vga::Vga(PortBus& bus, Scheduler& scheduler, Host& host)
    : scheduler_(scheduler),
      host_(host),
      display_end_timer_(scheduler, [this] { end_displayed_lines(); }),
      retrace_timer_(scheduler, [this] { start_retrace(); }),
      low_ports_(bus, kAttributeIndex, 16, *this),
      crtc_ports_(bus, kCrtcIndex, kInputStatus1 - kCrtcIndex + 1, *this) {
  // The BIOS leaves the power-on machine in text mode.
  set_mode(0x03);
  display_frame_ = next_frame_at_line(kDisplayedLines);
  retrace_frame_ = next_frame_at_line(kRetraceFirstLine);
  display_end_timer_.schedule(line_start(display_frame_, kDisplayedLines));
  retrace_timer_.schedule(line_start(retrace_frame_, kRetraceFirstLine));
  scheduler_.set_watcher([this](Time t) { scan_until(t); });
  scheduler_.watch_at(line_start(display_frame_, 0));
}

Vga::~Vga() {
  scheduler_.watch_at(kNever);
  scheduler_.set_watcher(nullptr);
}

void Vga::set_mode(uint8_t mode) {
  const bool graphics = (mode & kModeBits) == kMode13;
  load_mode_registers(graphics);
  if (graphics && !(mode & kKeepMemory)) memory_->fill(0);
  // Our BIOS's default palette is a grey ramp, for text and graphics alike.
  for (uint32_t i = 0; i < 256; ++i) {
    dac_[3 * i] = dac_[3 * i + 1] = dac_[3 * i + 2] = static_cast<uint8_t>(i >> 2);
  }
}

void Vga::load_mode_registers(bool graphics) {
  const ModeRegisters& r = graphics ? kMode13h : kText;
  seq_ = r.seq;
  gc_ = r.gc;
  crtc_ = r.crtc;
  attr_ = r.attr;
  attr_data_next_ = false;
  update_access();
}

void Vga::update_access() {
  chain4_ = seq_[kSeqMemoryMode] & kChain4;
  map_mask_ = seq_[kSeqMapMask] & 0x0F;
  write_planes_ = kPlaneBytes[map_mask_];
  write_mode_ = gc_[kGcMode] & kWriteModeBits;
  read_map_ = gc_[kGcReadMap] & kReadMapBits;
}

namespace {

// Each offset's four plane bytes as one word: the planes written take the
// offset's value, the others keep theirs.
inline void merge_planes(uint8_t* to, const uint8_t* values, uint32_t planes, uint32_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t word;
    std::memcpy(&word, to + 4 * i, sizeof word);
    word = (word & ~planes) | (values[i] * 0x01010101u & planes);
    std::memcpy(to + 4 * i, &word, sizeof word);
  }
}

#if defined(__x86_64__)
// The same loop, eight offsets at a time where the CPU has the vector
// instructions: a frame's planes in half the time.
__attribute__((target("avx2"))) void merge_planes_avx2(uint8_t* to, const uint8_t* values,
                                                       uint32_t planes, uint32_t count) {
  merge_planes(to, values, planes, count);
}
#endif

}  // namespace

void Vga::window_write_block(uint16_t offset, const uint8_t* values, uint32_t count) {
  if (chain4_ || write_mode_ == 1 || offset + count > kPlaneSize) {
    for (uint32_t i = 0; i < count; ++i) window_write(static_cast<uint16_t>(offset + i), values[i]);
    return;
  }
  uint8_t* to = memory_->data() + 4u * offset;
#if defined(__x86_64__)
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2) {
    merge_planes_avx2(to, values, write_planes_, count);
    return;
  }
#endif
  merge_planes(to, values, write_planes_, count);
}

void Vga::latched_copies(uint16_t source, uint16_t destination, const uint8_t* which,
                         uint32_t count) {
  // Cell by cell, in order, so that overlapping blocks read what the block
  // itself wrote, as the single copies do; offsets wrap at the plane's end.
  const bool in_plane = source + count <= kPlaneSize && destination + count <= kPlaneSize;
  if (chain4_ || write_mode_ != 1 || !in_plane) {
    for (uint32_t i = 0; i < count; ++i) {
      if (!which[i]) continue;
      window_read(static_cast<uint16_t>(source + i));
      window_write(static_cast<uint16_t>(destination + i), 0);
    }
    return;
  }
  const uint8_t* from = memory_->data() + 4u * source;
  uint8_t* to = memory_->data() + 4u * destination;
  const uint32_t planes = write_planes_;
  size_t i = 0;
  // Sixteen cells a step, four at a time in vector registers with their
  // flags widened to masks, unless the destination is less than four cells
  // ahead of the source: four would then be read before they were written.
  if (destination <= source || destination - source >= 4) {
    const auto copy4 = [&](size_t at, Cells4 set) {
      const Cells4 written = set & planes;
      Cells4 cell;
      Cells4 word;
      std::memcpy(&cell, from + 4 * at, sizeof cell);
      std::memcpy(&word, to + 4 * at, sizeof word);
      word = (word & ~written) | (cell & written);
      std::memcpy(to + 4 * at, &word, sizeof word);
    };
    for (; count - i >= kCopyStep; i += kCopyStep) {
      Bytes16 flags;
      std::memcpy(&flags, which + i, sizeof flags);
      Cells4 masks[4];
      cell_masks(reinterpret_cast<Bytes16>(flags != 0), masks);
      for (size_t q = 0; q < 4; ++q) copy4(i + 4 * q, masks[q]);
    }
  }
  for (; i < count; ++i) {
    uint32_t cell;
    uint32_t word;
    std::memcpy(&cell, from + 4 * i, sizeof cell);
    std::memcpy(&word, to + 4 * i, sizeof word);
    const uint32_t written = planes & (0u - (which[i] != 0));
    word = (word & ~written) | (cell & written);
    std::memcpy(to + 4 * i, &word, sizeof word);
  }
  // The latches keep the last cell read. A block's end is often long
  // without one (the scroller's layers are mostly see-through), so the
  // flags are passed over eight at a time.
  uint32_t last = count;
  for (uint64_t flags = 0; last >= 8; last -= 8) {
    std::memcpy(&flags, which + last - 8, sizeof flags);
    if (flags != 0) break;
  }
  while (last > 0 && !which[last - 1]) --last;
  if (last > 0) std::memcpy(&latches_, from + 4 * (last - 1), sizeof latches_);
}

uint16_t Vga::line_compare() const {
  uint16_t line = crtc_[kCrtcLineCompare];
  if (crtc_[kCrtcOverflow] & kLineCompareBit8) line |= 0x100;
  if (crtc_[kCrtcMaxScanLine] & kLineCompareBit9) line |= 0x200;
  return line;
}

void Vga::write_crtc(uint8_t value) {
  if (crtc_index_ >= crtc_.size()) return;
  uint8_t& reg = crtc_[crtc_index_];
  if ((crtc_[kCrtcRetraceEnd] & kProtect) && crtc_index_ <= kCrtcLastProtected) {
    // The split line's bit 8 stays writable under the protection.
    if (crtc_index_ == kCrtcOverflow) {
      reg = static_cast<uint8_t>((reg & ~kLineCompareBit8) | (value & kLineCompareBit8));
    }
    return;
  }
  reg = value;
}

void Vga::write_attribute(uint8_t value) {
  if (!attr_data_next_) {
    attr_index_ = value;
  } else if ((attr_index_ & kAttrIndexBits) < attr_.size()) {
    attr_[attr_index_ & kAttrIndexBits] = value;
  }
  attr_data_next_ = !attr_data_next_;
}

// The DAC takes an entry once all three components have arrived.
void Vga::write_dac(uint8_t value) {
  dac_pending_[dac_write_component_] = value & kComponentBits;
  if (++dac_write_component_ < 3) return;
  std::memcpy(&dac_[3u * dac_write_index_], dac_pending_.data(), 3);
  dac_write_component_ = 0;
  ++dac_write_index_;
}

uint8_t Vga::read_dac() {
  const uint8_t value = dac_[3u * dac_read_index_ + dac_read_component_];
  if (++dac_read_component_ == 3) {
    dac_read_component_ = 0;
    ++dac_read_index_;
  }
  return value;
}

uint8_t Vga::read_port(uint16_t port) {
  switch (port) {
    case kAttributeIndex:
      return attr_index_;
    case kAttributeRead:
      return (attr_index_ & kAttrIndexBits) < attr_.size() ? attr_[attr_index_ & kAttrIndexBits]
                                                           : 0xFF;
    case kSeqIndex:
      return seq_index_;
    case kSeqData:
      return seq_index_ < seq_.size() ? seq_[seq_index_] : 0xFF;
    case kDacReadIndex:
      return dac_reading_ ? kDacStateReading : 0x00;
    case kDacWriteIndex:
      return dac_write_index_;
    case kDacData:
      return read_dac();
    case kGcIndex:
      return gc_index_;
    case kGcData:
      return gc_index_ < gc_.size() ? gc_[gc_index_] : 0xFF;
    case kCrtcIndex:
      return crtc_index_;
    case kCrtcData:
      return crtc_index_ < crtc_.size() ? crtc_[crtc_index_] : 0xFF;
    case kInputStatus1:
      attr_data_next_ = false;
      return input_status();
    default:
      return 0xFF;
  }
}

void Vga::write_port(uint16_t port, uint8_t value) {
  switch (port) {
    case kAttributeIndex:
      write_attribute(value);
      break;
    case kSeqIndex:
      seq_index_ = value;
      break;
    case kSeqData:
      if (seq_index_ < seq_.size()) seq_[seq_index_] = value;
      update_access();
      break;
    case kDacReadIndex:
      dac_read_index_ = value;
      dac_read_component_ = 0;
      dac_reading_ = true;
      break;
    case kDacWriteIndex:
      dac_write_index_ = value;
      dac_write_component_ = 0;
      dac_reading_ = false;
      break;
    case kDacData:
      write_dac(value);
      break;
    case kGcIndex:
      gc_index_ = value;
      break;
    case kGcData:
      if (gc_index_ < gc_.size()) gc_[gc_index_] = value;
      update_access();
      break;
    case kCrtcIndex:
      crtc_index_ = value;
      break;
    case kCrtcData:
      write_crtc(value);
      break;
    default:
      break;
  }
}

}  // namespace pc
