/*
 * Checks the noise effect by recomputing its results along a second route: a bitwise CRC, a plain
 * rebuild of the mixed table, and a rule-by-rule drawing to set against the byte arithmetic.
 * Screen tests draw into an emulated machine and read the pixels back through the VGA window.
 * RandomTablePosition carries over from one drawn frame to the next, so a test either resets it or
 * follows its advance.
 */
#include "effects/interfer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "pc/machine.h"
#include "program_fixture.h"
#include "services/vga.h"

namespace {

constexpr uint32_t kPixels = 320 * 200;
constexpr uint32_t kTableBytes = 131072;

// CRC-16 with polynomial 0x1021, bit by bit over the two bytes: the usual
// shift-register form, not the long division.
uint16_t Crc16(uint16_t value) {
  uint16_t crc = 0;
  for (uint8_t byte : {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      // The shift binds tighter than the xor, and the cast drops the bit shifted out. For value 1
      // the second byte gives 0x0100, seven shifts make 0x8000, and the eighth leaves 0x1021.
      crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

uint8_t Table_Byte(const uint16_t* table, uint32_t position) {
  const uint16_t entry = table[position / 2];
  // Low byte first: position 0 is the low half of entry 0, position 1 its high half.
  return static_cast<uint8_t>(position % 2 ? entry >> 8 : entry);
}

TEST(CrcTest, KnownValuesAndEveryInputDistinct) {
  EXPECT_EQ(Generate_CRC(0), 0u);
  EXPECT_EQ(Generate_CRC(1), 0x1021u);
  EXPECT_EQ(Generate_CRC(0xFFFF), 0x1D0Fu);
  EXPECT_EQ(Generate_CRC(0x1FFFF), 0x1D0Fu);  // only the low 16 bits count
  std::vector<bool> seen(65536);
  for (uint32_t v = 0; v < 65536; ++v) {
    const uint32_t crc = Generate_CRC(v);
    // This has to pass before seen is indexed: equality with a 16-bit value keeps crc below 65536.
    ASSERT_EQ(crc, Crc16(static_cast<uint16_t>(v))) << v;
    ASSERT_FALSE(seen[crc]) << v;
    seen[crc] = true;
  }
}

TEST(RandomTableTest, IsTheCrcsWithTheLastLeftAtZeroThenMixed) {
  pc::Machine m;
  uint16_t* table = Generate_Random_Table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(m.console().transcript(), "Gererating Table\n");
  std::vector<uint16_t> expected(65536, 0);
  for (uint32_t i = 0; i < 65535; ++i) expected[i] = Crc16(static_cast<uint16_t>(i));
  // The mixing works in place, so later steps read what earlier ones wrote and k must ascend. It
  // is no swap: v goes to index w, not back to index v.
  for (uint32_t k = 0; k < 65536; ++k) {
    const uint16_t v = expected[k];
    const uint16_t w = expected[v];
    expected[k] = w;
    expected[w] = v;
  }
  for (uint32_t k = 0; k < 65536; ++k) ASSERT_EQ(table[k], expected[k]) << k;
  std::free(table);
}

class DrawTest : public program_test::ProgramTest {
 protected:
  void SetUp() override { BIOS_Set_Video_Mode(0x13); }
  // Pixel i of the last frame drawn.
  uint8_t Shown(uint32_t i) { return VGA_Window()[i]; }

  pc::Machine m;
};

TEST_F(DrawTest, EachPixelDarkensBrightensOrStaysByItsTableByte) {
  // Table byte i % 256 under pixel i; the picture cycles its values more
  // slowly, so every pair meets.
  std::vector<uint16_t> table(65536);
  for (uint32_t i = 0; i < 65536; ++i)
    table[i] = static_cast<uint16_t>((2 * i + 1) % 256 << 8 | (2 * i) % 256);
  std::vector<uint8_t> picture(kPixels);
  // 64000 pixels make 250 runs of 256, each with one picture value over all 256 table bytes.
  // Multiples of 7 do not repeat modulo 256 within 250 runs.
  for (uint32_t i = 0; i < kPixels; ++i) picture[i] = static_cast<uint8_t>(i / 256 * 7);
  struct Case {
    int32_t level, half;
    uint8_t p, r, expected;
  };
  // A table byte up to half subtracts level, one above half and up to level adds it, and a higher
  // one leaves the pixel alone. Results clamp: 7 - 40 gives 0 and 231 + 40 gives 255. A negative
  // level changes nothing.
  const Case cases[] = {
      {16, 8, 100, 0, 84},       {16, 8, 100, 8, 84},     {16, 8, 100, 9, 116},
      {16, 8, 100, 16, 116},     {16, 8, 100, 17, 100},   {16, 8, 100, 255, 100},
      {40, 20, 7, 5, 0},         {40, 20, 231, 30, 255},  {255, 127, 7, 127, 0},
      {255, 127, 245, 128, 255}, {255, 127, 7, 255, 255}, {0, 0, 91, 0, 91},
      {0, 0, 91, 1, 91},         {-4, -2, 91, 0, 91},     {-8, -4, 245, 0, 245},
  };
  for (const Case& c : cases) {
    // Each drawing moves the position on; from 0, pixel i lies over table byte i.
    RandomTablePosition = 0;
    Draw_Random_Screen(table.data(), picture.data(), c.level, c.half);
    bool met = false;
    for (uint32_t i = 0; i < kPixels; ++i) {
      if (picture[i] == c.p && i % 256 == c.r) {
        met = true;
        ASSERT_EQ(Shown(i), c.expected)
            << "level " << c.level << " p " << int{c.p} << " r " << int{c.r};
      }
    }
    EXPECT_TRUE(met) << "no pixel " << int{c.p} << " over table byte " << int{c.r};
  }
}

// The byte arithmetic against the rule tables, for every level the section
// draws with and some it never does (where the rules are looked up), over a
// run that wraps past the table's end.
TEST(DrawNoiseTest, ByteArithmeticEqualsTheRules) {
  std::vector<uint16_t> table(65536);
  uint32_t seed = 7;
  // The seed advances inside the expression, modulo 2^32. The upper half is taken because the low
  // bits of such a generator repeat after short periods.
  for (uint16_t& entry : table) entry = static_cast<uint16_t>((seed = seed * 69069 + 1) >> 16);
  std::vector<uint8_t> picture(kPixels);
  for (uint32_t i = 0; i < kPixels; ++i) picture[i] = static_cast<uint8_t>(i * 37 + i / 320);
  std::vector<uint8_t> fast(kPixels), plain(kPixels);
  // Three pairs have a half that does not belong to their level (0, -3 and 100); the others lie
  // outside the range added below.
  std::vector<std::pair<int32_t, int32_t>> levels = {{0, 5},     {-3, 2},    {256, 128},
                                                     {300, 150}, {100, 200}, {-300, -150}};
  for (int32_t level = -8; level <= 255; ++level) levels.emplace_back(level, Half_Level(level));
  for (const auto& [level, half] : levels) {
    // The start shifts with the level, so the wrap falls at different pixels: level 0 starts at
    // 130072, wraps after 1000 pixels and ends at 63000.
    const uint32_t start = kTableBytes - 1000 - static_cast<uint32_t>(level & 0xFF);
    const uint32_t end_fast =
        Draw_Noise(table.data(), picture.data(), fast.data(), kPixels, start, level, half);
    const uint32_t end_plain =
        Draw_Noise_By_Rule(table.data(), picture.data(), plain.data(), kPixels, start, level, half);
    ASSERT_EQ(end_fast, end_plain) << level;
    ASSERT_EQ(end_fast, (start + kPixels) % kTableBytes) << level;
    ASSERT_TRUE(fast == plain) << "level " << level << " half " << half;
  }
}

TEST(HalfLevelTest, RoundsDown) {
  // Negative odd levels tell rounding down from C++ division: -7 gives -4, not -3.
  const int32_t cases[][2] = {{0, 0}, {1, 0}, {255, 127}, {248, 124}, {-1, -1}, {-7, -4}, {-8, -4}};
  for (const auto& c : cases) EXPECT_EQ(Half_Level(c[0]), c[1]) << c[0];
}

class GeneratedTableTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    table_ = Generate_Random_Table();
    ASSERT_NE(table_, nullptr);
    // Values run from 1 to 254, so a 0 or 255 on screen under full noise cannot be an untouched
    // pixel.
    for (uint32_t i = 0; i < kPixels; ++i) picture_[i] = static_cast<uint8_t>(1 + i % 254);
  }
  // Runs even when an assertion in SetUp fails; free accepts the null pointer table_ then holds.
  void TearDown() override { std::free(table_); }

  uint16_t* table_ = nullptr;
  std::vector<uint8_t> picture_ = std::vector<uint8_t>(kPixels);
};

TEST_F(GeneratedTableTest, LevelZeroDrawsThePictureUnchanged) {
  Draw_Random_Screen(table_, picture_.data(), 0, 0);
  for (uint32_t i = 0; i < kPixels; ++i) ASSERT_EQ(Shown(i), picture_[i]) << i;
}

// Frame n starts at table byte 64000 n mod 131072, also across calls and
// within a frame that runs past the table's end; after 256 frames the
// patterns start over.
TEST_F(GeneratedTableTest, FullNoiseFollowsTheTableFromFrameToFrame) {
  for (uint32_t n = 0; n < 4; ++n) {
    // The starts are 0, 64000, 128000 and 60928; the third frame wraps after 3072 pixels.
    const uint32_t start = 64000 * n % kTableBytes;
    ASSERT_EQ(RandomTablePosition, start) << n;
    Draw_Random_Screen(table_, picture_.data(), 255, 127);
    for (uint32_t i = 0; i < kPixels; ++i) {
      const uint8_t r = Table_Byte(table_, (start + i) % kTableBytes);
      ASSERT_EQ(Shown(i), r < 128 ? 0 : 255) << "frame " << n << " pixel " << i;
    }
  }
  // Frames at level 0 still advance the position: 256 * 64000 is exactly 125 * 131072, which
  // brings it back to 0.
  for (uint32_t n = 4; n < 256; ++n) Draw_Random_Screen(table_, picture_.data(), 0, 0);
  EXPECT_EQ(RandomTablePosition, 0u);
}

}  // namespace
