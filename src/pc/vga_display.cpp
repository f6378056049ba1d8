// The CRTC's side of the VGA: the beam's position, the per-frame events
// and the composition of the frame the host is shown.

#include <algorithm>

#include "pc/vga.h"

namespace pc {

uint8_t Vga::input_status() const {
  const int64_t dot = clock_edges_by(scheduler_.now(), kDotHz) % kDotsPerFrame;
  const int64_t line = dot / kDotsPerLine;
  uint8_t status = 0;
  if (line >= kDisplayedLines || dot % kDotsPerLine >= kDisplayedDots) status |= kDisplayDisabled;
  if (line >= kRetraceFirstLine && line <= kRetraceLastLine) status |= kVerticalRetrace;
  return status;
}

int64_t Vga::next_frame_at_line(int64_t line) const {
  int64_t frame = clock_edges_by(scheduler_.now(), kDotHz) / kDotsPerFrame;
  if (line_start(frame, line) < scheduler_.now()) ++frame;
  return frame;
}

// Composing once the last displayed line has been scanned equals composing
// line by line whenever the program draws between retraces, as it does.
void Vga::end_displayed_lines() {
  if (host_.reads_pixels()) compose(frame_);
  frame_.number = static_cast<uint64_t>(display_frame_);
  frame_.time = scheduler_.now();
  ++display_frame_;
  display_end_timer_.schedule(line_start(display_frame_, kDisplayedLines));
  host_.frame(frame_);
}

void Vga::start_retrace() {
  latched_start_ = start_address();
  ++retrace_frame_;
  retrace_timer_.schedule(line_start(retrace_frame_, kRetraceFirstLine));
}

void Vga::copy_row(uint32_t offset, uint8_t* dst) const {
  const uint32_t first = 4 * (offset & (kPlaneSize - 1));
  const uint32_t head = std::min<uint32_t>(kFrameWidth, kMemorySize - first);
  std::memcpy(dst, &(*memory_)[first], head);
  std::memcpy(dst + head, memory_->data(), kFrameWidth - head);
}

void Vga::compose(Frame& out) const {
  out.dac = dac_;
  out.text = !(gc_[kGcMisc] & kGraphicsMode);
  if (out.text) {
    out.pixels.fill(0);
    return;
  }
  // Each row is scanned twice; from the scan line after the split line on,
  // the rows come from offset 0, the first split row starting on that line.
  const uint32_t stride = 2u * crtc_[kCrtcOffset];
  const uint32_t split = line_compare();
  uint8_t* dst = out.pixels.data();
  for (uint32_t row = 0; row < kFrameHeight; ++row, dst += kFrameWidth) {
    const uint32_t scan_line = 2 * row;
    const uint32_t offset =
        scan_line <= split ? latched_start_ + row * stride : (scan_line - split - 1) / 2 * stride;
    copy_row(offset, dst);
  }
}

}  // namespace pc
