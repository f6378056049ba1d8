// A small program for the presenters' tests: mode 13h, a palette through
// the DAC, a picture into the window, then it waits for a key and goes back
// to text mode. What it prints shows where the console goes and that exit
// handlers ran.

#include "draw_pattern.h"
#include "host/run.h"
#include "services/pc_services.h"
#include "services/vga.h"

namespace {

// Ended by the key, not by the host.
constexpr int kKeyStatus = 3;

void say_goodbye() {
  Console_Printf("exit handler ran\n");
}

int draw(int, char**) {
  Atexit(say_goodbye);
  BIOS_Set_Video_Mode(0x13);
  outp(DAC_WRITE_INDEX, 0);
  for (int i = 0; i < 256; ++i) {
    outp(DAC_DATA, draw_pattern::red(i));
    outp(DAC_DATA, draw_pattern::green(i));
    outp(DAC_DATA, draw_pattern::blue(i));
  }
  uint8_t* window = VGA_Window();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) window[y * 320 + x] = draw_pattern::pixel(x, y);
  }
  Console_Printf("drawn\n");
  while (!BIOS_Key_Waiting()) {
  }
  BIOS_Set_Video_Mode(0x02);
  return kKeyStatus;
}

}  // namespace

int main(int argc, char** argv) {
  return host::run(argc, argv, draw);
}
