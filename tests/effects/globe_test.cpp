#include "effects/globe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "effects/globe_data.h"
#include "host/scratch.h"
#include "music/song_state.h"
#include "pc/machine.h"
#include "program_fixture.h"
#include "services/pc_services.h"
#include "services/timer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the section's globals held at one sync timer tick.
struct Tick {
  long texture;  // TextureBase less the texture, -1 before the fall
  int16_t x, y, max_y;
  uint16_t start;
  bool unchained;
};

void Write(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

uint8_t Pixel(uint32_t area, uint32_t x, uint32_t row) {
  return pc::Machine::current().vga().memory()[4 * (area + 80 * row + x / 4) + x % 4];
}

Bytes Copy(uint32_t area) {
  Bytes pixels(320 * 200);
  for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = Pixel(area, i % 320, i / 320);
  return pixels;
}

void Put_Word(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// A table of GlobeColumns columns, all alike.
Bytes Columns(uint16_t first_row, uint16_t margin,
              const std::vector<std::array<uint16_t, 2>>& texels) {
  Bytes out;
  for (int c = 0; c < GlobeColumns; ++c) {
    Put_Word(out, first_row);
    Put_Word(out, margin);
    Put_Word(out, static_cast<uint16_t>(texels.size()));
    for (const auto& [offset, shade] : texels) {
      Put_Word(out, offset);
      out.push_back(static_cast<uint8_t>(shade));
    }
  }
  return out;
}

class GlobeTest : public program_test::ProgramTest {
 protected:
  GlobeTest() {
    ticks_.clear();
    status_ = {};
    order_two_at_ = 0;
    double_from_ = 0;
  }
  void SetUp() override {
    texture_base_ = texture_.data();
    SongStatus = &status_;
    SyncTimerClient = Record;
    Install_Sync_Timer();
    BIOS_Set_Video_Mode(0x13);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  // The section keeps the table it loaded, as the program does; the test
  // gives it back.
  void TearDown() override {
    std::free(const_cast<uint8_t*>(Object_Data));
    Object_Data = nullptr;
    ASSERT_EQ(chdir("/"), 0);
  }

  // Runs the section; the ticks from its first show on.
  std::vector<Tick> Run(const Bytes& table) {
    Write(dir_ / "globedat.dat", table);
    Globe_Section(texture_.data(), background_.data(), palette_.data());
    std::vector<Tick> shown;
    for (const Tick& t : ticks_) {
      if (t.texture >= 0) shown.push_back(t);
    }
    return shown;
  }

  // The sync timer's client: it has no context of its own.
  static void Record() {
    pc::Vga& vga = pc::Machine::current().vga();
    ticks_.push_back({TextureBase ? TextureBase - texture_base_ : -1, GlobeX, GlobeY, GlobeMaxY,
                      vga.start_address(), (vga.sequencer(pc::Vga::kSeqMemoryMode) & 0x08) == 0});
    if (ticks_.size() == order_two_at_) status_.OrderNumber = 2;
    if (double_from_ && ticks_.size() >= double_from_ && ticks_.size() % 3 == 0) {
      RetraceCount = RetraceCount + 1;
    }
  }
  static inline std::vector<Tick> ticks_;
  static inline const uint8_t* texture_base_;
  static inline struct SongStatus status_;
  static inline size_t order_two_at_;  // the tick at which the song reaches position 2
  static inline size_t double_from_;   // from this tick on, every third counts twice (0: never)

  ScratchDir dir_;
  // The table comes from a disk that takes no time: the ticks counted are
  // the section's.
  pc::Host host_;
  pc::Machine m_{host_,
                 {.current_directory = {}, .disk_access = 0, .disk_bytes_per_second = INT64_MAX}};
  Bytes texture_ = globe_data::Texture();
  Bytes background_ = globe_data::Background();
  Bytes palette_ = globe_data::Palette();
};

TEST_F(GlobeTest, EveryWaitOneTickShows431FramesAndEndsOneStepAhead) {
  status_.OrderNumber = 2;
  const std::vector<Tick> ticks = Run(globe_data::Sphere());
  ASSERT_EQ(ticks.size(), 431u);
  EXPECT_EQ(SpeedFactor, 1);
  for (size_t i = 0; i < 400; ++i) {
    // Pass n shows copy 1 from its row 200 - n, then copy 2 from 199 - n.
    const uint32_t n = static_cast<uint32_t>(i / 2 + 1);
    EXPECT_EQ(ticks[i].start, i % 2 ? 48000 - 80 * (n + 1) : 16000 - 80 * n) << i;
    EXPECT_EQ(ticks[i].texture, static_cast<long>(i / 2 * 2 + i % 2 * 2)) << i;
  }
  // Phase 2's first step moved the globe from (124, 90) by (-1, -2).
  EXPECT_EQ(ticks[400].x, 123);
  EXPECT_EQ(ticks[400].y, 88);
  for (size_t i = 400; i < 431; ++i) EXPECT_EQ(ticks[i].start, 32000) << i;
  EXPECT_EQ(TextureBase - texture_.data(), 462);

  // Copy 2 holds the last draw, before the last wait moved the globe up a
  // row, and copy 1 the one before: drawing them again changes nothing.
  const Bytes copy1 = Copy(0), copy2 = Copy(32000);
  GlobeY = static_cast<int16_t>(GlobeY + 1);
  Draw_Globe(32000);
  EXPECT_EQ(Copy(32000), copy2);
  GlobeX = static_cast<int16_t>(GlobeX + 1);
  GlobeY = static_cast<int16_t>(GlobeY + 2);
  TextureBase -= 2;
  Draw_Globe(0);
  EXPECT_EQ(Copy(0), copy1);
  EXPECT_NE(copy1, copy2);
  EXPECT_EQ(m_.vga().line_compare(), 400);
  for (size_t i = 0; i < 768; ++i) ASSERT_EQ(m_.vga().dac()[i], palette_[i] >> 2) << i;
}

// Whether the globe is held at its lowest position, at the ticks of the
// fall's two waits: at the second, GlobeMaxY has already moved up a row.
void Expect_Held(const std::vector<Tick>& ticks) {
  for (size_t i = 0; i < ticks.size() && ticks[i].start != 32000; ++i) {
    EXPECT_LE(ticks[i].y, ticks[i].max_y + static_cast<int>(i % 2)) << i;
    if (i > 0 && ticks[i].x != ticks[i - 1].x) {
      EXPECT_EQ(i % 2, 0u) << i;  // after the second wait only
      EXPECT_EQ(ticks[i].y, ticks[i].max_y) << i;
    }
  }
}

TEST_F(GlobeTest, LongerWaitsKeepTheGlobeAboveItsLowestPosition) {
  status_.OrderNumber = 2;
  double_from_ = 30;
  const std::vector<Tick> ticks = Run(globe_data::Sphere());
  EXPECT_LT(ticks.size(), 431u);
  EXPECT_GT(ticks.size(), 280u);
  Expect_Held(ticks);
}

TEST_F(GlobeTest, OneTickWaitsKeepTheGlobeAboveItsLowestPosition) {
  status_.OrderNumber = 2;
  Expect_Held(Run(globe_data::Sphere()));
}

// The tick at which the song reaches position 2; 0: already there.
class GlobeStartTest : public GlobeTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(GlobeStartTest, WaitsForSongPositionTwo) {
  order_two_at_ = GetParam();
  status_.OrderNumber = order_two_at_ == 0 ? 3 : 0;
  Run(globe_data::Sphere());
  size_t first = 0;
  while (!ticks_[first].unchained) ++first;
  // It starts within the tick that follows the position's change.
  EXPECT_LE(first, order_two_at_ + 1);
  EXPECT_GE(first, order_two_at_);
}
INSTANTIATE_TEST_SUITE_P(Ticks, GlobeStartTest, ::testing::Values(0, 40));

TEST_F(GlobeTest, UnusableTableLeavesTheScreenAlone) {
  const Bytes sphere = globe_data::Sphere();
  Bytes count_182 = Columns(0, 0, std::vector<std::array<uint16_t, 2>>(182, {0, 0}));
  struct Case {
    const char* name;
    Bytes table;
    bool missing;
  } cases[] = {
      {"missing", {}, true},
      {"short", Bytes(sphere.begin(), sphere.end() - 1), false},
      {"no records", {}, false},
      {"Count 182", count_182, false},
      {"texture offset 63538", Columns(0, 0, {{100, 0}, {63538, 0}}), false},
  };
  uint8_t* window = m_.vga().window();
  for (uint32_t i = 0; i < 64000; ++i) window[i] = static_cast<uint8_t>(i * 7);
  const auto memory = m_.vga().memory();
  const auto dac = m_.vga().dac();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove((dir_ / "globedat.dat").c_str());
    const size_t printed = m_.console().transcript().size();
    if (!c.missing) Write(dir_ / "globedat.dat", c.table);
    // The song never reaches position 2: a wait would not end.
    Globe_Section(texture_.data(), background_.data(), palette_.data());
    EXPECT_EQ(m_.vga().memory(), memory);
    EXPECT_EQ(m_.vga().dac(), dac);
    EXPECT_EQ(m_.console().transcript().substr(printed),
              c.missing ? "" : "ERROR : Globe table in file globedat.dat is damaged\n");
  }
  EXPECT_TRUE(Globe_Data_Usable(sphere.data(), static_cast<uint32_t>(sphere.size())));
  const Bytes last_offset = Columns(0, 0, {{63537, 0}});
  EXPECT_TRUE(Globe_Data_Usable(last_offset.data(), static_cast<uint32_t>(last_offset.size())));
}

class DrawGlobeTest : public program_test::ProgramTest {
 protected:
  void SetUp() override {
    BIOS_Set_Video_Mode(0x13);
    Setup_Globe_Screen(background_.data());
    TextureBase = texture_.data();
  }
  pc::Machine m_;
  Bytes background_ = globe_data::Background();
  Bytes texture_ = Bytes(64000);
};

TEST_F(DrawGlobeTest, ShadesEveryPixelOfAFullColumn) {
  // Texture bytes 10 + i; each shade below, equal to or above its byte.
  constexpr int kShadeBy[3] = {-5, 0, 60};
  std::vector<std::array<uint16_t, 2>> texels;
  for (uint16_t i = 0; i < 181; ++i) {
    texture_[300 + i] = static_cast<uint8_t>(10 + i);
    texels.push_back(
        {static_cast<uint16_t>(300 + i), static_cast<uint16_t>(10 + i + kShadeBy[i % 3])});
  }
  const Bytes table = Columns(2, 0, texels);
  Object_Data = table.data();
  GlobeX = 6;
  GlobeY = 5;
  TextureBase = texture_.data();
  Draw_Globe(32000);
  for (uint32_t c = 0; c < GlobeColumns; ++c) {
    for (uint32_t i = 0; i < 181; ++i) {
      const uint8_t expected = i % 3 == 0 ? 5 : i % 3 == 1 ? 0 : 1;
      ASSERT_EQ(Pixel(32000, 6 + c, 7 + i), expected) << c << " " << i;
    }
    // The rows above and below are the background's still.
    ASSERT_EQ(Pixel(32000, 6 + c, 6), background_[320 * 6 + 6 + c]) << c;
    ASSERT_EQ(Pixel(32000, 6 + c, 188), background_[320 * 188 + 6 + c]) << c;
  }
  EXPECT_EQ(Pixel(32000, 5, 100), background_[320 * 100 + 5]);
  EXPECT_EQ(Pixel(32000, 111, 100), background_[320 * 100 + 111]);
  EXPECT_EQ(Copy(0), Bytes(background_.begin(), background_.begin() + 64000));
}

// Margins restore the background above and below a column's pixels, even
// a column without any; a repair below the background is skipped.
TEST_F(DrawGlobeTest, MarginsRestoreTheBackgroundWithinIt) {
  struct Case {
    const char* name;
    uint16_t first_row, margin;
    int16_t y;
    uint16_t count;
    uint32_t restored_to;  // rows from y + first_row up to here restored
  } cases[] = {
      {"Count 0", 4, 3, 10, 0, 20},
      {"Count 2", 4, 3, 10, 2, 22},
      {"past the background", 0, 10, 395, 0, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& memory = m_.vga().memory();
    std::fill(memory.begin(), memory.end(), 0xEE);
    const Bytes table =
        Columns(c.first_row, c.margin, std::vector<std::array<uint16_t, 2>>(c.count, {0, 0}));
    Object_Data = table.data();
    GlobeX = 0;
    GlobeY = c.y;
    Draw_Globe(32000);
    const uint32_t top = static_cast<uint32_t>(c.y) + c.first_row;
    for (uint32_t x = 0; x < GlobeColumns; ++x) {
      for (uint32_t row = top; row < c.restored_to; ++row) {
        const bool globe = row >= top + c.margin && row < top + c.margin + c.count;
        ASSERT_EQ(Pixel(32000, x, row), globe ? 0 : background_[320 * row + x]) << x << " " << row;
      }
      if (top > 0) {
        ASSERT_EQ(Pixel(32000, x, top - 1), 0xEE) << x;
      }
      if (c.restored_to < 400) {
        ASSERT_EQ(Pixel(32000, x, c.restored_to), 0xEE) << x;
      }
    }
    // Nothing else was written: the skipped repairs would have wrapped
    // into copy 1.
    size_t written = 0;
    for (uint8_t v : memory) written += v != 0xEE;
    EXPECT_LE(written, 105u * (c.restored_to - top));
    EXPECT_EQ(Copy(0), Bytes(64000, 0xEE));
  }
}

}  // namespace
