// The scroller alone on the emulated PC, run through the presenters as the
// whole program is, with the test layers: the last section as a user sees it.
#include <cstdlib>
#include <vector>

#include "effects/scroll.h"
#include "effects/scroll_layers.h"
#include "host/run.h"
#include "services/pc_services.h"
#include "services/timer.h"

namespace {

int Scroller(int, char**) {
  Install_Sync_Timer();
  Atexit(Remove_Sync_Timer);
  uint8_t* pic1 = scroll_layers::Masked(scroll_layers::Front());
  uint8_t* pic2 = scroll_layers::Masked(scroll_layers::Middle());
  uint8_t* pic3 = scroll_layers::Masked(scroll_layers::Back());
  std::vector<uint8_t> palette = scroll_layers::Palette();
  Scroll_Section(pic1, pic2, pic3, palette.data());
  // One more frame, so that the capture shows the screen the section left.
  Finished_Current_Frame();
  std::free(pic1);
  std::free(pic2);
  std::free(pic3);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return host::run(argc, argv, Scroller);
}
