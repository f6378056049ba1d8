// The whole program run in this process, in a directory of its own, so
// that the test can look at its globals and at the card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "driver/tavimor.h"
#include "host/scratch.h"
#include "music/mod_builder.h"
#include "pc/machine.h"
#include "services/timer.h"

// The program keeps its pictures until it ends, as the DOS program did;
// that is not a leak worth a report.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

namespace {

constexpr pc::Time kKeyAt = 10 * pc::kSecond;

// Every file main reads, pictures by ImageMagick, the song built here.
void make_assets(const ScratchDir& dir) {
  const std::string p = " -colors 255 -type palette ";
  ASSERT_EQ(run_shell("cd " + dir.path().string() + " && convert -size 320x200 plasma:" + p +
                      "disk.pcx && cp disk.pcx e.pcx && cp disk.pcx believe.pcx && cp disk.pcx "
                      "elm_red2.pcx && cp disk.pcx scroll2.pcx && cp disk.pcx scroll3.pcx && "
                      "convert -size 320x400 gradient:navy-gold" +
                      p + "mc_spin1.pcx && cp mc_spin1.pcx scroll1.pcx"),
            0);
  music_test::ModBuilder mod;
  mod.instruments[0].data = music_test::make_sample(64, [](size_t i) { return i < 32 ? 50 : -50; });
  mod.instruments[0].loop_length_words = 32;
  mod.length = 20;
  for (int order = 0; order < 20; ++order) mod.orders[order] = 0;
  for (int row = 0; row < 64; ++row) mod.cell(0, row, 0, {1, 254 + row, 0, 0});
  const std::vector<uint8_t> bytes = mod.bytes();
  std::ofstream(dir / "tavimor.mod", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

class MainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make_assets(dir_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir("/"), 0); }

  // Song ticks the program mixed: rows of 6 ticks, 64 rows a position.
  static int64_t song_ticks() {
    return (static_cast<int64_t>(SongStatus->OrderNumber) * 64 + SongStatus->PatternLine) * 6 +
           SongStatus->Ticks;
  }

  // The song's position at two instants while the scroller runs.
  void watch_song() {
    first_.schedule(kFirst);
    second_.schedule(kSecond);
  }
  double ticks_per_second() const {
    return static_cast<double>(at_second_ - at_first_) * pc::kSecond / (kSecond - kFirst);
  }

  static constexpr pc::Time kFirst = 3 * pc::kSecond;
  static constexpr pc::Time kSecond = 9 * pc::kSecond;
  ScratchDir dir_;
  pc::Machine m;
  int64_t at_first_ = 0, at_second_ = 0;
  pc::Timer first_{m.scheduler(), [this] { at_first_ = song_ticks(); }};
  pc::Timer second_{m.scheduler(), [this] { at_second_ = song_ticks(); }};
};

// 444 samples a tick at 22222 samples a second.
constexpr double kTicksPerSecond = 22222.0 / 444;

TEST_F(MainTest, SongPlaysThroughTheCardUntilTheKeyAndStopsAtExit) {
  m.keyboard().press_at(kKeyAt, ' ');
  watch_song();
  EXPECT_EQ(tavimor::main(0, nullptr), 0);
  EXPECT_EQ(Playing, TRUE);
  EXPECT_EQ(SilentSong, FALSE);
  EXPECT_TRUE(m.sound_blaster().transferring());
  // The mixer's lead over the card swings by up to 25 ticks.
  EXPECT_NEAR(ticks_per_second(), kTicksPerSecond, 25.0 * pc::kSecond / (kSecond - kFirst));
  m.run_exit_handlers();
  EXPECT_FALSE(m.sound_blaster().transferring());
  EXPECT_EQ(Playing, FALSE);
  EXPECT_EQ(OldTimerHandler.handler, nullptr);
}

TEST_F(MainTest, WithoutACardThePresentationRunsSilentAtTheSongsTempo) {
  struct Nothing : pc::PortDevice {
    uint8_t read_port(uint16_t) override { return 0xFF; }
    void write_port(uint16_t, uint8_t) override {}
  } nothing;
  pc::PortMapping no_card(m.ports(), 0x220, 16, nothing);
  m.keyboard().press_at(kKeyAt, ' ');
  watch_song();
  EXPECT_EQ(tavimor::main(0, nullptr), 0);
  EXPECT_EQ(Playing, FALSE);
  EXPECT_EQ(SilentSong, TRUE);
  EXPECT_NE(m.console().transcript().find("Could not reset SB pro (dev0)\n"), std::string::npos);
  // Without a card the song keeps time to the tick.
  EXPECT_NEAR(ticks_per_second(), kTicksPerSecond, 1.0 * pc::kSecond / (kSecond - kFirst));
}

// Conventional memory refused at each of the sound layer's allocations in
// turn (the DMA buffer and the layer's records): the presentation still
// runs to its key, with sound or silent, and ends with 0.
class MainAllocationTest : public MainTest, public ::testing::WithParamInterface<int> {};

int g_allocations = 0;

TEST_F(MainTest, TheSoundLayerAllocatesConventionalMemory) {
  m.memory().set_allocation_hook([](uint16_t) -> std::optional<uint16_t> {
    ++g_allocations;
    return std::nullopt;
  });
  m.keyboard().press_at(kKeyAt, ' ');
  EXPECT_EQ(tavimor::main(0, nullptr), 0);
  // The matrix below refuses each of them: another allocation needs a row.
  EXPECT_EQ(g_allocations, 2);
}

TEST_P(MainAllocationTest, ARefusedAllocationEndsInTheDefinedWay) {
  m.memory().set_allocation_hook([](uint16_t) -> std::optional<uint16_t> {
    return ++g_allocations == GetParam() ? std::optional<uint16_t>(0) : std::nullopt;
  });
  m.keyboard().press_at(kKeyAt, ' ');
  const int status = tavimor::main(0, nullptr);
  const std::string transcript = m.console().transcript();
  ASSERT_GE(g_allocations, GetParam());
  if (SongStatus == nullptr) {
    // The song could not be prepared: the program says so and ends.
    EXPECT_EQ(status, MISSING_ASSET);
    EXPECT_NE(transcript.find("Could not load the song tavimor.mod\n"), std::string::npos);
  } else {
    EXPECT_EQ(status, 0) << transcript;
    EXPECT_TRUE(Playing == TRUE || SilentSong == TRUE) << transcript;
  }
}

INSTANTIATE_TEST_SUITE_P(EachAllocation, MainAllocationTest, ::testing::Range(1, 3));

}  // namespace
