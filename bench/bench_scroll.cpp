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
// movers composing a page with latched copies, on the test layers.
void BM_ScrollerFrame(benchmark::State& state) {
  pc::Machine m;
  const std::vector<uint8_t> front = scroll_layers::Front();
  const std::vector<uint8_t> middle = scroll_layers::Middle();
  const std::vector<uint8_t> back = scroll_layers::Back();
  uint8_t* pic1 = scroll_layers::Masked(front);
  uint8_t* pic2 = scroll_layers::Masked(middle);
  uint8_t* pic3 = scroll_layers::Masked(back);
  Setup_Screen_ModeX();
  Write_Screen(154, pic1, 28320);
  Write_Screen(154, pic2, 40640);
  Write_Screen(154, pic3, 52960);
  std::vector<uint8_t> layer1_mask(pic1 + 128000, pic1 + 144000);
  std::vector<uint8_t> screen_mask(16000);
  int32_t y = 0;
  int32_t direction = 0;
  uint32_t shift = 0;
  uint32_t page = 16000;
  for (auto _ : state) {
    if (direction == 0) {
      Scroll_Layer_Up(&y, pic1, pic1 + 128000, 28320, layer1_mask.data());
      if (y >= 120) direction = -1;
    } else {
      Scroll_Layer_Down(&y, pic1, pic1 + 128000, 28320, layer1_mask.data());
      if (y <= 0) direction = 0;
    }
    MoveTopLayer(layer1_mask.data(), screen_mask.data(), y, page, 28320);
    MoveOneLayer(pic2 + 64000, screen_mask.data(), page, 40640);
    MoveOneLayer(pic3 + 64000 + shift, screen_mask.data(), page, 52960 + shift);
    shift = (shift + 1) % 80;
    page ^= 0x30E0;
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  std::free(pic1);
  std::free(pic2);
  std::free(pic3);
}
BENCHMARK(BM_ScrollerFrame);

}  // namespace
