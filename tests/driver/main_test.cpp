// The whole program run in this process, in a directory of its own, so
// that the test can look at its globals and at the card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data_set.h"
#include "driver/show_song.h"
#include "driver/tavimor.h"
#include "host/scratch.h"
#include "pc/machine.h"
#include "program_fixture.h"
#include "services/timer.h"

// The program keeps its pictures until it ends, as the DOS program did;
// that is not a leak worth a report.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

namespace {

// The interference and the dance are over by 12 s: then the scroller.
constexpr pc::Time kKeyAt = 14 * pc::kSecond;

// Every file main reads: the generated pictures, and the song built here,
// whose position the tests follow tick by tick. The globe's table only when
// asked: the globe waits for a position this song reaches after 15 s.
void make_assets(const ScratchDir& dir, bool with_globe = false) {
  for (const assetgen::DataFile& file : data_set()) {
    if (file.name == "tavimor.mod" || (file.name == "globedat.dat" && !with_globe)) continue;
    write_data_file(dir, file);
  }
  show_song::Write(dir / "tavimor.mod");
}

class MainTest : public program_test::ProgramTest {
 protected:
  void SetUp() override {
    allocations_ = 0;
    make_assets(dir_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir("/"), 0); }

  // Song ticks the program mixed: up to the row read last, which has run
  // for Ticks + 1 of its Speed ticks.
  static int64_t song_ticks() {
    return show_song::Ticks_Before(SongStatus->OrderNumber, SongStatus->PatternLine) -
           SongStatus->Speed + SongStatus->Ticks + 1;
  }

  // The song's position at two instants while the scroller runs.
  void watch_song() {
    first_.schedule(kFirst);
    second_.schedule(kSecond);
  }
  double ticks_per_second() const {
    return static_cast<double>(at_second_ - at_first_) * pc::kSecond / (kSecond - kFirst);
  }

  static constexpr pc::Time kFirst = 6 * pc::kSecond;
  static constexpr pc::Time kSecond = 12 * pc::kSecond;
  ScratchDir dir_;
  pc::Machine m;
  int64_t at_first_ = 0, at_second_ = 0;
  // Allocations asked of the memory hook, which has no context of its own.
  static inline int allocations_;
  pc::Timer first_{m.scheduler(), [this] { at_first_ = song_ticks(); }};
  pc::Timer second_{m.scheduler(), [this] { at_second_ = song_ticks(); }};
};

// 444 samples a tick at 22222 samples a second.
constexpr double kTicksPerSecond = 22222.0 / 444;

TEST_F(MainTest, SongPlaysThroughTheCardUntilTheKeyAndStopsAtExit) {
  m.keyboard().press_at(kKeyAt, ' ');
  watch_song();
  EXPECT_EQ(tavimor::main(0, nullptr), 0);
  EXPECT_NE(m.console().transcript().find("Gererating Table\n"), std::string::npos);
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

// What each displayed frame showed: where it was scanned from, and its
// centre pixel.
struct Shown {
  uint16_t start;
  uint8_t centre;
};
struct ShownRecorder : pc::Host {
  std::vector<Shown> shown;
  void frame(const pc::Frame& f) override {
    shown.push_back({pc::Machine::current().vga().latched_start(), f.pixels[320 * 100 + 160]});
  }
};

using MainGlobeTest = program_test::ProgramTest;

TEST_F(MainGlobeTest, RotationTurnsTheGlobesLastPictureBeforeTheScroller) {
  ScratchDir dir;
  make_assets(dir, true);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ShownRecorder host;
  pc::Machine m(host);
  // Position 2 comes after 15 seconds; the globe and the rotation take 8.
  m.keyboard().press_at(30 * pc::kSecond, ' ');
  EXPECT_EQ(tavimor::main(0, nullptr), 0);
  ASSERT_EQ(chdir("/"), 0);

  const std::vector<Shown>& shown = host.shown;
  size_t rise_end = shown.size();
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i].start == 32000) rise_end = i + 1;
  }
  ASSERT_LT(rise_end, shown.size());
  // The rotation's frames on its two pages, the centre always the same
  // pixel of the globe's picture (96 ticks; the last frame stays until
  // the scroller sets its mode).
  size_t rotation = 0;
  while (rise_end + rotation < shown.size()) {
    const Shown& s = shown[rise_end + rotation];
    if ((s.start != 0 && s.start != 16000) || s.centre != shown[rise_end].centre) break;
    ++rotation;
  }
  EXPECT_GE(rotation, 90u);
  EXPECT_LE(rotation, 100u);
  // Then the scroller, on its two pages.
  EXPECT_TRUE(std::any_of(shown.begin() + static_cast<std::ptrdiff_t>(rise_end + rotation),
                          shown.end(), [](const Shown& s) { return s.start == 3680; }));
}

TEST_F(MainTest, WithoutTheTitleMainEndsAtOnceAndLeavesTheDisplayAsItFoundIt) {
  ASSERT_TRUE(std::filesystem::remove("disk.pcx"));
  pc::Frame before;
  m.vga().compose(before);
  const auto memory = m.vga().memory();
  const InterruptVector timer = DOS_Get_Vector(0x08);
  const pc::Time start = m.now();
  EXPECT_EQ(tavimor::main(0, nullptr), MISSING_ASSET);
  EXPECT_EQ(m.console().transcript(),
            "ERROR : Could not open file disk.pcx\ndisk.pcx: No such file or directory\n");
  // No mode set, no palette loaded, no timer installed, no frame waited for.
  pc::Frame after;
  m.vga().compose(after);
  EXPECT_TRUE(after.text);
  EXPECT_EQ(after.dac, before.dac);
  EXPECT_TRUE(m.vga().memory() == memory);
  EXPECT_EQ(DOS_Get_Vector(0x08), timer);
  EXPECT_LT(m.now() - start, pc::kMillisecond);
}

// Conventional memory refused at each of the sound layer's allocations in
// turn (the DMA buffer and the layer's records): the presentation still
// runs to its key, with sound or silent, and ends with 0.
class MainAllocationTest : public MainTest, public ::testing::WithParamInterface<int> {};

TEST_F(MainTest, TheSoundLayerAllocatesConventionalMemory) {
  m.memory().set_allocation_hook([](uint16_t) -> std::optional<uint16_t> {
    ++allocations_;
    return std::nullopt;
  });
  m.keyboard().press_at(kKeyAt, ' ');
  EXPECT_EQ(tavimor::main(0, nullptr), 0);
  // The matrix below refuses each of them: another allocation needs a row.
  EXPECT_EQ(allocations_, 2);
}

TEST_P(MainAllocationTest, ARefusedAllocationEndsInTheDefinedWay) {
  m.memory().set_allocation_hook([](uint16_t) -> std::optional<uint16_t> {
    return ++allocations_ == GetParam() ? std::optional<uint16_t>(0) : std::nullopt;
  });
  m.keyboard().press_at(kKeyAt, ' ');
  const int status = tavimor::main(0, nullptr);
  const std::string transcript = m.console().transcript();
  ASSERT_GE(allocations_, GetParam());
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
