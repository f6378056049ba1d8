#include "effects/rotate.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "display/pscrollw.h"
#include "effects/globe.h"
#include "music/song_state.h"
#include "pc/machine.h"
#include "program_fixture.h"
#include "services/timer.h"

namespace {

// The pair of screen pixel (X, Y) in the plane-grouped table.
const int32_t* Pair_Of(const int32_t* table, int32_t X, int32_t Y) {
  const int32_t k = 320 * Y + X;
  return table + 2 * ((k % 4) * 16000 + k / 4);
}

TEST(SquareRootTest, RoughBelowSixteenCloseAbove) {
  const int32_t cases[][2] = {{0, 4},  {1, 4},    {15, 4},    {16, 5},      {31, 5},     {32, 6},
                              {44, 6}, {100, 10}, {2500, 50}, {10000, 100}, {35600, 188}};
  for (const auto& [a, root] : cases) EXPECT_EQ(Square_Root(a), root) << a;
}

using RotationTablesTest = program_test::ProgramTest;

TEST_F(RotationTablesTest, PairsOfScreenPixelsGroupedByPlane) {
  pc::Machine m;  // the building's time goes to its CPU
  ASSERT_EQ(Prepare_Rotation_Section(320, 200), NOERROR);
  // Centre-relative (x, y) and its (angle, distance).
  const int32_t cases[][4] = {{0, 0, 768, 0},       {1, 0, 0, 4},           {-1, 0, -512, 4},
                              {10, 10, 128, 14},    {-10, 10, -640, 14},    {0, 99, 256, 99},
                              {1, -100, -254, 100}, {-160, -100, -421, 188}};
  for (const auto& [x, y, angle, distance] : cases) {
    const int32_t* pair = Pair_Of(Table, x + 160, y + 100);
    EXPECT_EQ(pair[0], angle) << x << "," << y;
    EXPECT_EQ(pair[1], distance) << x << "," << y;
  }
  // Each group lists its plane's pixels in offset order: along row 0 the
  // distances fall towards the centre, one plane's pixels four apart.
  for (int32_t p = 0; p < 4; ++p) {
    EXPECT_EQ(Table[2 * (16000 * p) + 1], Square_Root((p - 160) * (p - 160) + 100 * 100)) << p;
    EXPECT_EQ(Table[2 * (16000 * p + 1) + 1], Square_Root((p - 156) * (p - 156) + 100 * 100)) << p;
  }
  for (int32_t i = 0; i < 2 * 64000; ++i) ASSERT_EQ(TableReference[i], Table[i]) << i;
}

TEST_F(RotationTablesTest, SineTable) {
  pc::Machine m;
  ASSERT_EQ(Prepare_Rotation_Section(320, 200), NOERROR);
  const int32_t cases[][3] = {
      {1024, 0, 65536}, {1280, 65535, 0}, {1152, 46340, 46341}, {768, -65535, 0}};
  for (const auto& [entry, sine, cosine] : cases) {
    EXPECT_EQ(SinCosTable[2 * entry], sine) << entry;
    EXPECT_EQ(SinCosTable[2 * entry + 1], cosine) << entry;
  }
}

// The vector form gives the plain form's bytes: on the show's tables as each
// turn has them (the angles are all a turn's), and on pairs no table holds
// (angles and distances far out of range, negative distances), whose
// points wrap at every edge of the 16-bit index, over counts that leave
// a part of eight.
TEST_F(RotationTablesTest, EightAtATimeAsOneByOne) {
  pc::Machine m;
  ASSERT_EQ(Prepare_Rotation_Section(320, 200), NOERROR);
  std::vector<uint8_t> picture(65536);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7 + i / 256);
  std::vector<int32_t> odd_pairs;
  std::mt19937 random(25);
  for (int i = 0; i < 4000; ++i) {
    odd_pairs.push_back(static_cast<int32_t>(random() % 40000) - 20000);
    odd_pairs.push_back(static_cast<int32_t>(random() % 4000) - 2000);
  }
  const std::vector<int32_t> plain(Table, Table + 2 * 64000);
  std::vector<int32_t> mirrored = plain;
  std::vector<int32_t> swirled = plain;
  for (size_t n = 0; n < 64000; ++n) {
    if (plain[2 * n + 1] > 50) continue;
    mirrored[2 * n] = -plain[2 * n];
    swirled[2 * n] = -plain[2 * n];
  }
  for (size_t n = 0; n < 64000; ++n) {
    if (plain[2 * n + 1] <= 50) continue;
    swirled[2 * n + 1] = plain[2 * n];
    swirled[2 * n] = SinCosTable[2 * (2 * plain[2 * n + 1] + 1000)] >> 9;
  }
  const struct {
    const char* name;
    const std::vector<int32_t>& pairs;
  } tables[] = {{"plain", plain}, {"mirrored", mirrored}, {"swirled", swirled}, {"odd", odd_pairs}};
  for (const auto& t : tables) {
    const auto pixels = static_cast<uint32_t>(t.pairs.size() / 2);
    for (int32_t angle = -512; angle < 512; angle += 32) {
      for (uint32_t count : {pixels, 80u, 13u, 7u}) {
        std::vector<uint8_t> expected(count, 1);
        std::vector<uint8_t> got(count, 2);
        Rotate_Pixels_One_By_One(picture.data(), angle, t.pairs.data(), SinCosTable, count,
                                 expected.data());
        Rotate_Pixels(picture.data(), angle, t.pairs.data(), SinCosTable, count, got.data());
        ASSERT_EQ(got, expected) << t.name << " at angle " << angle << ", " << count << " pixels";
      }
    }
  }
}

// A remembered frame is the frame drawn whole through the table as it is
// now: fresh, again at the same angle, after changes of the table (the
// section's own, and single pixels at the ends of the table and inside an
// eight), from a frame drawn two changes ago, at an angle that shares the
// entry bits of another; an angle between the steps has no frame kept.
TEST_F(RotationTablesTest, RememberedFramesAsDrawnWhole) {
  pc::Machine m;
  ASSERT_EQ(Prepare_Rotation_Section(320, 200), NOERROR);
  std::vector<uint8_t> picture(65536);
  std::mt19937 random(7);
  for (uint8_t& byte : picture) byte = static_cast<uint8_t>(random());
  const auto mirror_disc = [] {
    for (int32_t n = 0; n < 64000; ++n) {
      if (Table[2 * n + 1] <= 50) Table[2 * n] = -Table[2 * n];
    }
  };
  const auto move_pixels = [] {
    for (int32_t n : {0, 12345, 63999}) Table[2 * n] += 100;
  };
  const auto swirl = [] {
    for (int32_t n = 0; n < 64000; ++n) {
      if (Table[2 * n + 1] <= 50) continue;
      Table[2 * n + 1] = TableReference[2 * n];
      Table[2 * n] = SinCosTable[2 * (2 * TableReference[2 * n + 1] + 1000)] >> 9;
    }
  };
  const struct {
    void (*change)();
    std::vector<int32_t> angles;
  } steps[] = {{nullptr, {0, 32, -512, 480, 0}},
               {mirror_disc, {0, 32, 64, -512}},
               {move_pixels, {0, 480, 2048, 16}},
               {swirl, {0, 64, 96, -2048}}};
  Rotation_Memory memory = Begin_Rotation_Memory(Table);
  std::vector<uint8_t> expected(64000);
  for (size_t step = 0; step < std::size(steps); ++step) {
    if (steps[step].change != nullptr) {
      steps[step].change();
      Remember_Table(memory, Table);
    }
    for (int32_t angle : steps[step].angles) {
      const uint8_t* frame = Recall_Frame(memory, picture.data(), angle, Table, SinCosTable);
      if (angle % 32 != 0) {
        EXPECT_EQ(frame, nullptr) << angle;
        continue;
      }
      ASSERT_NE(frame, nullptr) << angle;
      Rotate_Pixels_One_By_One(picture.data(), angle, Table, SinCosTable, 64000, expected.data());
      ASSERT_EQ(std::vector<uint8_t>(frame, frame + 64000), expected)
          << "step " << step << ", angle " << angle;
    }
  }
  End_Rotation_Memory(memory);
}

// Samples of each frame the section shows, taken at the tick that ends
// its wait, as the picture index each screen pixel shows.
struct Shown {
  uint16_t start;
  uint8_t centre;     // (160, 100), centre-relative (0, 0)
  uint8_t right;      // (260, 100): (100, 0)
  uint8_t inner;      // (170, 110): (10, 10)
  uint8_t disc_edge;  // (160, 150): (0, 50), distance exactly 50
};

// Picture byte i is i mod 251: the indexes the tests look for differ there.
uint8_t Source(int32_t i) {
  return static_cast<uint8_t>(i % 251);
}

uint8_t Pixel(uint16_t area, uint32_t X, uint32_t Y) {
  return pc::Machine::current().vga().memory()[4 * (area + 80 * Y + X / 4) + X % 4];
}

class RotationSectionTest : public program_test::ProgramTest,
                            public ::testing::WithParamInterface<size_t> {
 protected:
  RotationSectionTest() {
    shown_.clear();
    status_ = {};
    order_ten_at_ = 0;
  }
  void SetUp() override {
    ASSERT_EQ(Prepare_Rotation_Section(320, 200), NOERROR);
    for (int32_t i = 0; i < 65536; ++i) picture_[i] = Source(i);
    SongStatus = &status_;
    BIOS_Set_Video_Mode(0x13);
    Into_ModeX_320x200();
    Set_Split_Line(400);
    Set_Start_Offset(32000);
    Install_Sync_Timer();
    SyncTimerClient = Record;
  }

  // The sync timer's client, which has no context of its own. Every frame
  // shows the other page; a tick that finds the page of the frame before
  // is one of the waits between turns.
  static void Record() {
    const uint16_t start = pc::Machine::current().vga().start_address();
    if (start != 0 && start != 16000) return;
    if (!shown_.empty() && shown_.back().start == start) return;
    shown_.push_back({start, Pixel(start, 160, 100), Pixel(start, 260, 100), Pixel(start, 170, 110),
                      Pixel(start, 160, 150)});
    if (shown_.size() == order_ten_at_) status_.OrderNumber = 10;
  }
  static inline std::vector<Shown> shown_;
  static inline struct SongStatus status_;
  static inline size_t order_ten_at_;  // the frame whose wait brings the song to position 10

  pc::Machine m_;
  std::vector<uint8_t> picture_ = std::vector<uint8_t>(65536);
};

// Centre, right, inner and disc edge as picture indexes.
void Expect_Frame(const Shown& shown, const std::array<int32_t, 4>& index, size_t frame) {
  EXPECT_EQ(shown.centre, Source(index[0])) << "frame " << frame;
  EXPECT_EQ(shown.right, Source(index[1])) << "frame " << frame;
  EXPECT_EQ(shown.inner, Source(index[2])) << "frame " << frame;
  EXPECT_EQ(shown.disc_edge, Source(index[3])) << "frame " << frame;
}

// At angle 0: as built; the inner disc mirrored (its edge included); the
// outside swirled, where (100, 0) comes to distance 0.
constexpr std::array<int32_t, 4> kPlain = {32160, 32260, 35049, 47840};
constexpr std::array<int32_t, 4> kMirrored = {32160, 32260, 28969, 16160};
constexpr std::array<int32_t, 4> kSwirled = {32160, 32160, 28969, 16160};

TEST_F(RotationSectionTest, ThreeTurnsOf32FramesOnAlternatePages) {
  Rotation_Section(picture_.data(), nullptr);
  ASSERT_EQ(shown_.size(), 96u);
  for (size_t i = 0; i < shown_.size(); ++i) {
    EXPECT_EQ(shown_[i].start, i % 2 ? 16000 : 0) << i;
    EXPECT_EQ(shown_[i].centre, Source(32160)) << i;
  }
  Expect_Frame(shown_[0], kPlain, 0);
  // A quarter turn on: (100, 0) shows (160, 199).
  EXPECT_EQ(shown_[8].right, Source(63840));
  Expect_Frame(shown_[32], kMirrored, 32);
  Expect_Frame(shown_[64], kSwirled, 64);
  EXPECT_EQ(RotationPage, 0u);
  EXPECT_EQ(SpeedFactor, 1);
  // The disc's edge was mirrored and then left alone; just outside it the
  // pair became the swirl's.
  EXPECT_EQ(Pair_Of(Table, 160, 150)[0], -256);
  EXPECT_EQ(Pair_Of(Table, 160, 150)[1], 50);
  EXPECT_EQ(Pair_Of(Table, 160, 151)[1], 256);
  EXPECT_EQ(Pair_Of(Table, 160, 151)[0], SinCosTable[2 * (2 * 51 + 1000)] >> 9);
}

TEST_F(RotationSectionTest, AtPositionTenOnEntryEachTurnDrawsOneFrameAtAngleZero) {
  status_.OrderNumber = 10;
  Rotation_Section(picture_.data(), nullptr);
  ASSERT_EQ(shown_.size(), 3u);
  Expect_Frame(shown_[0], kPlain, 0);
  Expect_Frame(shown_[1], kMirrored, 1);
  Expect_Frame(shown_[2], kSwirled, 2);
  EXPECT_EQ(RotationPage, 16000u);
}

TEST_P(RotationSectionTest, PositionTenEndsTheFirstHalfTurnAtOnceTheSecondAtItsEnd) {
  order_ten_at_ = GetParam();
  Rotation_Section(picture_.data(), nullptr);
  // The rest of the turn, then one frame in each turn left.
  const size_t drawn_in_turn_1 = order_ten_at_ <= 16 ? order_ten_at_ : 32;
  EXPECT_EQ(shown_.size(), drawn_in_turn_1 + 2);
  Expect_Frame(shown_[drawn_in_turn_1], kMirrored, drawn_in_turn_1);
  Expect_Frame(shown_[drawn_in_turn_1 + 1], kSwirled, drawn_in_turn_1 + 1);
}
INSTANTIATE_TEST_SUITE_P(Frames, RotationSectionTest, ::testing::Values(1, 5, 16, 17, 20));

}  // namespace
