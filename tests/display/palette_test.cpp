/*
 * Checks the palette routines by their effect on the emulated DAC. Colours are loaded, the 256
 * entries are read back through the data port, and the result is compared with a table worked out
 * from the six bits a component holds. The DAC belongs to the fixture's machine, so a flash is
 * measured against what the same test loaded before it.
 */
#include "display/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "pc/machine.h"
#include "services/vga.h"

namespace {

using Table = std::array<uint8_t, 768>;

// Flash_Palette hands its block to the caller, to be released with free and not with delete.
struct Freer {
  void operator()(uint8_t* block) const { std::free(block); }
};

// The DAC as the program reads it back, through the read index.
Table Read_Dac() {
  Table dac;
  for (int i = 0; i < 256; ++i) {
    outp(DAC_READ_INDEX, static_cast<uint8_t>(i));
    for (int c = 0; c < 3; ++c) dac[3 * i + c] = inp(DAC_DATA);
  }
  return dac;
}

Table Expected(uint8_t (*component)(int entry, int c)) {
  Table table;
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) table[3 * i + c] = component(i, c);
  }
  return table;
}

class PaletteTest : public ::testing::Test {
 protected:
  pc::Machine machine;
};

TEST_F(PaletteTest, SetPaletteLoadsTopSixBitsOfEveryComponent) {
  Table palette;
  for (int k = 0; k < 768; ++k) palette[k] = static_cast<uint8_t>(k * 101 + 3);
  palette[0] = 0, palette[1] = 1, palette[2] = 2, palette[3] = 3;
  palette[766] = palette[767] = 255;
  // The DAC is left halfway through an entry, as a caller may leave it.
  outp(DAC_WRITE_INDEX, 17);
  outp(DAC_DATA, 5);

  // Set_Palette must set the write index itself, or its first bytes would land in entry 17.
  Set_Palette(palette.data());

  const Table dac = Read_Dac();
  for (int k = 0; k < 768; ++k) EXPECT_EQ(dac[k], palette[k] >> 2) << "byte " << k;
  EXPECT_EQ(dac[3], 0);
  EXPECT_EQ(dac[767], 63);
}

TEST_F(PaletteTest, GreyPaletteThenFlashFloodsWhite) {
  Grey_Palette();
  EXPECT_EQ(Read_Dac(), Expected([](int i, int) { return static_cast<uint8_t>(i >> 2); }));

  std::unique_ptr<uint8_t, Freer> saved(Flash_Palette());
  ASSERT_NE(saved, nullptr);
  Table before;
  std::copy_n(saved.get(), 768, before.begin());
  // Six bits are widened by a shift, so entry 255 reads 63 and is saved as 252, not 255.
  EXPECT_EQ(before, Expected([](int i, int) { return static_cast<uint8_t>((i >> 2) << 2); }));
  EXPECT_EQ(Read_Dac(), Expected([](int, int) { return uint8_t{63}; }));
}

TEST_F(PaletteTest, FlashReturnsTheDacNotThePaletteLoaded) {
  Table palette;
  for (int k = 0; k < 768; ++k) palette[k] = static_cast<uint8_t>(255 - k);
  palette[762] = 255, palette[763] = 130, palette[764] = 3;  // entry 254
  Set_Palette(palette.data());

  std::unique_ptr<uint8_t, Freer> saved(Flash_Palette());
  ASSERT_NE(saved, nullptr);
  for (int k = 0; k < 768; ++k) EXPECT_EQ(saved.get()[k], palette[k] & 0xFC) << "byte " << k;
  // The flash spreads entry 254's colour over the whole DAC: 255, 130 and 3 become 63, 32 and 0.
  EXPECT_EQ(Read_Dac(), Expected([](int, int c) { return std::array<uint8_t, 3>{63, 32, 0}[c]; }));
}

}  // namespace
