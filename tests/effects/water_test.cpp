/*
 * Runs the water effect on an emulated machine and checks its height field, its pixels, its
 * palette and its clock. Every test starts from the seeded state that SetUp leaves in heights_ and
 * velocities_, and Draw_One_Water_Frame then moves it on one step per call. Heights are drawn
 * directly as pixel values, with 128 as the level at rest, so 7 is a deep trough and 248 a high
 * crest.
 */
#include "effects/water.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "program_fixture.h"
#include "services/vga.h"

namespace {

class WaterTest : public program_test::ProgramTest {
 protected:
  void SetUp() override {
    BIOS_Set_Video_Mode(0x13);
    screen = VGA_Window();
    // What was there before: the water must leave the border alone.
    std::memset(screen, 77, 64000);
    Prepare_Water(&heights_, &velocities_);
    ASSERT_NE(heights_, nullptr);
  }
  void TearDown() override {
    // The fixture owns both arrays once Prepare_Water has set them. Freeing is harmless if set-up
    // stopped early, as they start null.
    std::free(heights_);
    std::free(velocities_);
  }
  uint8_t H(int x, int y) const { return heights_[320 * y + x]; }

  // A drop at (x, y) of height h with its four neighbours at n.
  static std::vector<std::array<int, 3>> Drop(int x, int y, int h, int n) {
    return {{x, y, h}, {x + 1, y, n}, {x - 1, y, n}, {x, y + 1, n}, {x, y - 1, n}};
  }

  pc::Machine m;
  uint8_t* heights_ = nullptr;
  int8_t* velocities_ = nullptr;
};

TEST_F(WaterTest, OneAndTwoStepsFromTheSeed) {
  Draw_One_Water_Frame(heights_, velocities_);
  std::vector<std::array<int, 3>> cells = Drop(160, 100, 7, 126);
  for (const auto& [x, y] : {std::pair{80, 50}, {240, 50}, {80, 150}, {240, 150}}) {
    for (const auto& c : Drop(x, y, 248, 130)) cells.push_back(c);
  }
  // The outermost cells are skipped: there the screen keeps 77 while the heights stay 128, so one
  // expected value could not serve both.
  for (int y = 1; y < 199; ++y) {
    for (int x = 1; x < 319; ++x) {
      int expected = 128;
      for (const auto& c : cells) {
        if (c[0] == x && c[1] == y) expected = c[2];
      }
      ASSERT_EQ(H(x, y), expected) << x << "," << y;
      ASSERT_EQ(screen[320 * y + x], expected) << x << "," << y;
    }
  }
  Draw_One_Water_Frame(heights_, velocities_);
  EXPECT_EQ(H(160, 100), 11);
  for (const auto& [x, y] : {std::pair{161, 100}, {159, 100}, {160, 101}, {160, 99}}) {
    EXPECT_EQ(H(x, y), 122) << x << "," << y;
  }
}

TEST_F(WaterTest, TheBorderIsNeverTouched) {
  // The seed nearest to (1, 1) is at (80, 50), 79 + 49 = 128 cells away along rows and columns, so
  // 300 steps give its ring time to arrive.
  for (int step = 0; step < 300; ++step) Draw_One_Water_Frame(heights_, velocities_);
  for (int i = 0; i < 64000; ++i) {
    const int x = i % 320, y = i / 320;
    if (x != 0 && x != 319 && y != 0 && y != 199) continue;
    ASSERT_EQ(heights_[i], 128) << x << "," << y;
    ASSERT_EQ(velocities_[i], 0) << x << "," << y;
    ASSERT_EQ(screen[i], 77) << x << "," << y;
  }
  // By now the rings have reached the edges.
  EXPECT_NE(H(1, 1), 128);
}

TEST_F(WaterTest, PaletteEntriesReadBackThroughTheDac) {
  struct Entry {
    uint8_t index, r, g, b;
  };
  const Entry entries[] = {{0, 0, 0, 0},      {31, 62, 0, 0},   {62, 0, 62, 0},   {93, 0, 62, 62},
                           {124, 0, 0, 62},   {128, 8, 0, 62},  {155, 62, 0, 62}, {186, 62, 62, 0},
                           {217, 62, 62, 62}, {248, 0, 62, 62}, {255, 14, 48, 62}};
  for (const Entry& e : entries) {
    outp(DAC_READ_INDEX, e.index);
    // Each read moves the DAC on to the next component. Declarators are evaluated from left to
    // right, so the order r, g, b is certain.
    const uint8_t r = inp(DAC_DATA), g = inp(DAC_DATA), b = inp(DAC_DATA);
    EXPECT_EQ(r, e.r) << int{e.index};
    EXPECT_EQ(g, e.g) << int{e.index};
    EXPECT_EQ(b, e.b) << int{e.index};
  }
}

// The water runs unpaced: each step costs the emulated CPU its modelled
// work, whatever the host does.
TEST_F(WaterTest, AStepTakesItsCostInVirtualTime) {
  const pc::Time before = m.now();
  Draw_One_Water_Frame(heights_, velocities_);
  // 318 * 198 = 62964 cells lie inside the border, each charged both costs. The division below
  // makes one unit 10 ns.
  const uint64_t units = 318 * 198 * (WATER_VELOCITY_COST + WATER_HEIGHT_COST);
  EXPECT_EQ(m.now() - before, static_cast<pc::Time>(units * pc::kSecond / 100'000'000));
}

}  // namespace
