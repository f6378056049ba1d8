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

void Vga::scan_until(Time t) {
  // A host that never looks at the pixels (a bare headless run) is spared
  // them; the frame's timing and everything else stay as they are.
  if (!host_.reads_pixels()) {
    scheduler_.watch_at(kNever);
    return;
  }
  while (rows_fetched_ < kFrameHeight) {
    const Time start = line_start(display_frame_, 2 * static_cast<int64_t>(rows_fetched_));
    if (start > t) {
      scheduler_.watch_at(start);
      return;
    }
    compose_row(rows_fetched_, &frame_.pixels[rows_fetched_ * kFrameWidth]);
    ++rows_fetched_;
  }
  scheduler_.watch_at(kNever);
}

// The rows are in; the frame takes the DAC and the mode as they stand at
// the end of its displayed lines.
void Vga::end_displayed_lines() {
  scan_until(scheduler_.now());
  frame_.dac = dac_;
  frame_.text = !(gc_[kGcMisc] & kGraphicsMode);
  if (frame_.text) frame_.pixels.fill(0);
  frame_.number = static_cast<uint64_t>(display_frame_);
  frame_.time = scheduler_.now();
  ++display_frame_;
  rows_fetched_ = 0;
  scheduler_.watch_at(line_start(display_frame_, 0));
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
  // Only a row that wraps needs a second copy: an empty one still costs a
  // call into the runtime in WebAssembly.
  if (head < kFrameWidth) std::memcpy(dst + head, memory_->data(), kFrameWidth - head);
}

// Each row is scanned twice; from the scan line after the split line on,
// the rows come from offset 0, the first split row starting on that line.
void Vga::compose_row(uint32_t row, uint8_t* dst) const {
  if (!(gc_[kGcMisc] & kGraphicsMode)) {
    std::memset(dst, 0, kFrameWidth);
    return;
  }
  const uint32_t stride = 2u * crtc_[kCrtcOffset];
  const uint32_t split = line_compare();
  const uint32_t scan_line = 2 * row;
  copy_row(
      scan_line <= split ? latched_start_ + row * stride : (scan_line - split - 1) / 2 * stride,
      dst);
}

void Vga::compose(Frame& out) const {
  out.dac = dac_;
  out.text = !(gc_[kGcMisc] & kGraphicsMode);
  for (uint32_t row = 0; row < kFrameHeight; ++row) {
    compose_row(row, &out.pixels[row * kFrameWidth]);
  }
}

}  // namespace pc
