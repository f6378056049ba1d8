// Loads arbitrary bytes as a scroller layer: the picture and its masks.

#include <cstdint>
#include <cstdlib>

#include "effects/scroll.h"
#include "fuzz_file.h"
#include "pc/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pc::Machine machine;  // the console the loader prints to
  const std::string& path = fuzz::Input_File(data, size);
  int32_t width = 0, height = 0;
  if (uint8_t* layer = Load_Scroll_PCX(path.c_str(), &width, &height)) {
    // The picture, then a mask byte per group of four pixels.
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    volatile uint32_t sum = fuzz::Touch(layer, pixels + pixels / 4);
    (void)sum;
    std::free(layer);
  }
  return 0;
}
