#include "display/palette.h"

#include <cstdlib>

#include "services/vga.h"

namespace {

constexpr int COLOURS = 256;
constexpr int FLASH_COLOUR = 254;

// The write index goes out before every entry, so that each entry lands
// where it belongs whatever the DAC's index was left at.
void Write_Entry(int Index, const uint8_t* Colour) {
  outp(DAC_WRITE_INDEX, static_cast<uint8_t>(Index));
  for (int Component = 0; Component < 3; ++Component) {
    outp(DAC_DATA, static_cast<uint8_t>(Colour[Component] >> 2));
  }
}

}  // namespace

void Set_Palette(const uint8_t* Palette) {
  for (int i = 0; i < COLOURS; ++i) Write_Entry(i, &Palette[3 * i]);
}

void Grey_Palette() {
  for (int i = 0; i < COLOURS; ++i) {
    outp(DAC_WRITE_INDEX, static_cast<uint8_t>(i));
    for (int Component = 0; Component < 3; ++Component) {
      outp(DAC_DATA, static_cast<uint8_t>(i >> 2));
    }
  }
}

uint8_t* Flash_Palette() {
  auto* Saved = static_cast<uint8_t*>(std::malloc(3 * COLOURS));
  if (Saved == nullptr) return nullptr;
  for (int i = 0; i < COLOURS; ++i) {
    outp(DAC_READ_INDEX, static_cast<uint8_t>(i));
    for (int Component = 0; Component < 3; ++Component) {
      Saved[3 * i + Component] = static_cast<uint8_t>(inp(DAC_DATA) << 2);
    }
  }
  for (int i = 0; i < COLOURS; ++i) Write_Entry(i, &Saved[3 * FLASH_COLOUR]);
  return Saved;
}
