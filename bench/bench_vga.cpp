/*
 * Times the emulated VGA: composing whole frames in two screen layouts, and copying display memory
 * through the latches. Each benchmark sets the mode and registers through the ports, then fills
 * memory with a pattern, and only then enters its timed loop.
 */
#include <benchmark/benchmark.h>

#include "pc/machine.h"
#include "services/pc_services.h"
#include "services/vga.h"

namespace {

void fill_memory(pc::Vga& vga) {
  auto& memory = vga.memory();
  // The i >> 9 term shifts the pattern by one every 512 bytes; i * 7 alone would repeat every 256.
  // Byte 0 holds 0, byte 512 holds 1.
  for (uint32_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
}

void crtc_write(uint8_t index, uint8_t value) {
  outpw(CRTC_INDEX, static_cast<uint16_t>(index | value << 8));
}

void compose_frames(benchmark::State& state, pc::Vga& vga) {
  pc::Frame frame;
  for (auto _ : state) {
    vga.compose(frame);
    benchmark::DoNotOptimize(frame.pixels.data());
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ComposeMode13h(benchmark::State& state) {
  pc::Machine m;
  BIOS_Set_Video_Mode(0x13);
  fill_memory(m.vga());
  compose_frames(state, m.vga());
}
BENCHMARK(BM_ComposeMode13h);

// The scroller's screen: unchained, split line 307, a start offset whose
// rows wrap past the end of display memory.
void BM_ComposeUnchainedSplit(benchmark::State& state) {
  pc::Machine m;
  BIOS_Set_Video_Mode(0x13);
  outpw(SEQ_INDEX, SEQ_MEMORY_MODE | 0x06 << 8);
  crtc_write(CRTC_LINE_COMPARE, 0x33);  // 307 with overflow bit 4, set by the mode
  // 65000 is 0xFDE8, so 0xFD goes here and 0xE8 below; the wait needs both halves written to see
  // 65000 latched.
  crtc_write(CRTC_START_HIGH, 65000 >> 8);
  crtc_write(CRTC_START_LOW, 65000 & 0xFF);
  while (m.vga().latched_start() != 65000) Idle();
  fill_memory(m.vga());
  compose_frames(state, m.vga());
}
BENCHMARK(BM_ComposeUnchainedSplit);

// One page of the scroller's front layer: 12320 latched read/write pairs.
void BM_LatchedCopyPage(benchmark::State& state) {
  pc::Machine m;
  BIOS_Set_Video_Mode(0x13);
  outpw(SEQ_INDEX, SEQ_MEMORY_MODE | 0x06 << 8);
  outp(GC_INDEX, GC_MODE);
  // Write mode 1, the other mode bits kept: a write then stores the latches.
  outp(GC_DATA, static_cast<uint8_t>((inp(GC_DATA) & ~3) | 1));
  fill_memory(m.vga());
  for (auto _ : state) {
    for (uint16_t k = 0; k < 12320; ++k) {
      // The read fills the latches that the next write stores, so the order matters and the
      // written 0 is ignored.
      VGA_Read(static_cast<uint16_t>(28320 + k));
      VGA_Write(static_cast<uint16_t>(16000 + k), 0);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 12320);
}
BENCHMARK(BM_LatchedCopyPage);

}  // namespace
