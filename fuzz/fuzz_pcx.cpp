// Loads arbitrary bytes as a PCX picture and as its palette.

#include <cstdint>
#include <cstdlib>

#include "display/pcx_load.h"
#include "fuzz_file.h"
#include "pc/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pc::Machine machine;  // the console the loaders print to
  const std::string& path = fuzz::Input_File(data, size);
  int32_t width = 0, height = 0;
  if (uint8_t* picture = Load_PCX(path.c_str(), &width, &height)) {
    // Every caller may read the picture as width * height bytes.
    volatile uint32_t sum =
        fuzz::Touch(picture, static_cast<size_t>(width) * static_cast<size_t>(height));
    (void)sum;
    std::free(picture);
  }
  if (uint8_t* palette = Load_PCX_Palette(path.c_str())) {
    volatile uint32_t sum = fuzz::Touch(palette, 768);
    (void)sum;
    std::free(palette);
  }
  return 0;
}
