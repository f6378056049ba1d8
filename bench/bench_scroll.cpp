#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "display/pscrollw.h"
#include "effects/scroll.h"
#include "effects/scroll_layers.h"
#include "pc/machine.h"
#include "services/pc_services.h"

namespace {

// One frame of the scroller's loop: the front layer's step and the three
// movers composing a page with latched copies, on the test layers; with the
// movers' block moves, or group by group as they were first written.
template <bool ByGroup>
void BM_ScrollerFrame(benchmark::State& state) {
  pc::Machine m;
  const scroll_layers::Set layers;
  Setup_Screen_ModeX();
  Write_Screen(154, layers.pic1, 28320);
  Write_Screen(154, layers.pic2, 40640);
  Write_Screen(154, layers.pic3, 52960);
  std::vector<uint8_t> layer1_mask(layers.pic1 + 128000, layers.pic1 + 144000);
  std::vector<uint8_t> screen_mask(16000);
  int32_t y = 0;
  int32_t direction = 0;
  uint32_t shift = 0;
  uint32_t page = 16000;
  for (auto _ : state) {
    if (direction == 0) {
      Scroll_Layer_Up(&y, layers.pic1, layers.pic1 + 128000, 28320, layer1_mask.data());
      if (y >= 120) direction = -1;
    } else {
      Scroll_Layer_Down(&y, layers.pic1, layers.pic1 + 128000, 28320, layer1_mask.data());
      if (y <= 0) direction = 0;
    }
    if (ByGroup) {
      MoveTopLayer_By_Group(layer1_mask.data(), screen_mask.data(), y, page, 28320);
      MoveOneLayer_By_Group(layers.pic2 + 64000, screen_mask.data(), page, 40640);
      MoveOneLayer_By_Group(layers.pic3 + 64000 + shift, screen_mask.data(), page, 52960 + shift);
    } else {
      MoveTopLayer(layer1_mask.data(), screen_mask.data(), y, page, 28320);
      MoveOneLayer(layers.pic2 + 64000, screen_mask.data(), page, 40640);
      MoveOneLayer(layers.pic3 + 64000 + shift, screen_mask.data(), page, 52960 + shift);
    }
    shift = (shift + 1) % 80;
    page ^= 0x30E0;
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScrollerFrame<false>)->Name("BM_ScrollerFrame");
BENCHMARK(BM_ScrollerFrame<true>)->Name("BM_ScrollerFrameByGroup");

// The same frame on the show's own pictures, run in the data directory
// (the test layers change planes every 16 groups on purpose; the show's
// pictures hardly do, which is what the block moves are for).
template <bool ByGroup>
void BM_ScrollerShowFrame(benchmark::State& state) {
  pc::Machine m;
  int32_t w = 0;
  int32_t h = 0;
  uint8_t* pics[3] = {Load_Scroll_PCX("scroll1.pcx", &w, &h),
                      Load_Scroll_PCX("scroll2.pcx", &w, &h),
                      Load_Scroll_PCX("scroll3.pcx", &w, &h)};
  if (pics[0] == nullptr || pics[1] == nullptr || pics[2] == nullptr) {
    state.SkipWithError("run in the data directory: no scroll1.pcx to scroll3.pcx here");
  } else {
    Setup_Screen_ModeX();
    Write_Screen(154, pics[0], 28320);
    Write_Screen(154, pics[1], 40640);
    Write_Screen(154, pics[2], 52960);
    std::vector<uint8_t> screen_mask(16000);
    uint32_t shift = 0;
    uint32_t page = 16000;
    for (auto _ : state) {
      const auto top = ByGroup ? MoveTopLayer_By_Group : MoveTopLayer;
      const auto one = ByGroup ? MoveOneLayer_By_Group : MoveOneLayer;
      top(pics[0] + 128000, screen_mask.data(), 0, page, 28320);
      one(pics[1] + 64000, screen_mask.data(), page, 40640);
      one(pics[2] + 64000 + shift, screen_mask.data(), page, 52960 + shift);
      shift = (shift + 1) % 80;
      page ^= 0x30E0;
    }
  }
  for (uint8_t* pic : pics) std::free(pic);
}
BENCHMARK(BM_ScrollerShowFrame<false>)->Name("BM_ScrollerShowFrame");
BENCHMARK(BM_ScrollerShowFrame<true>)->Name("BM_ScrollerShowFrameByGroup");

}  // namespace
