// The song at every tempo a MOD can set, with 4 and 8 channels, through a
// wrap of the song, with and without the frame measurements the sections
// make while the music plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "driver/tavimor.h"
#include "host/scratch.h"
#include "pc/machine.h"
#include "program_fixture.h"
#include "pump_songs.h"
#include "services/timer.h"

namespace {

constexpr int64_t kRate = 22222;  // what the Sound Blaster plays for 22000
constexpr int64_t kPitHz = 1193182;
constexpr int kPatterns = 2;
constexpr int kSongTicks = kPatterns * 64 * 6;
constexpr pc::Time kRemeasureEvery = 2300 * pc::kMillisecond;

// Tempo, channels, whether the frame is measured afresh while it plays.
using TempoCase = std::tuple<int, int, bool>;

class PumpTempoTest : public program_test::ProgramTest,
                      public ::testing::WithParamInterface<TempoCase> {
 protected:
  void SetUp() override {
    SyncTimerClient = Music_Player_Int;
    timer_pit_ticks_ = 0;
    std::tie(tempo_, channels_, remeasure_) = GetParam();
    path_ = pump_test::write_song(dir_ / "song.mod", kPatterns, tempo_, channels_);
  }
  void TearDown() override {
    std::free(SongStatus);
    Free_Mod_File(Song);
  }

  int64_t tick_bytes() const { return 111110 / (2 * tempo_); }
  // Once through the song and a few seconds into its second time.
  pc::Time run_time() const {
    return kSongTicks * tick_bytes() * pc::kSecond / kRate + 4 * pc::kSecond;
  }
  // The song's position in ticks within one time through it.
  static int song_position() {
    return (SongStatus->OrderNumber * 64 + SongStatus->PatternLine) * 6 + SongStatus->Ticks;
  }
  // A frame of the sections: the globe measures the frame afresh every
  // 2.3 s here, holding the ticks back four times for a frame each, so
  // that the measurements fall at every phase of the blocks.
  void frame(pc::Machine& m, pc::Time go) {
    Finished_Current_Frame();
    if (remeasure_ && m.now() - go > next_remeasure_) {
      Install_Sync_Timer();
      next_remeasure_ += kRemeasureEvery;
    }
  }

  ScratchDir dir_;
  std::string path_;
  int tempo_ = 0, channels_ = 0;
  bool remeasure_ = false;
  pc::Time next_remeasure_ = kRemeasureEvery;
  // The timer's runs, in PIT ticks, counted where the pump is called.
  static inline int64_t timer_pit_ticks_;
};

TEST_P(PumpTempoTest, CardPlaysTheSongAsMixedOnItsOwn) {
  pump_test::AudioRecorder host;
  pc::Machine m(host);
  const std::vector<uint8_t> reference = pump_test::mix_alone(path_, 2 * kSongTicks);
  pump_test::start_music(path_);
  ASSERT_EQ(Playing, TRUE);
  const pc::Time go = m.now();
  int64_t mixed = BufferOffset, lead_min = INT64_MAX;
  int32_t last = BufferOffset;
  bool wrapped = false;
  int last_order = SongStatus->OrderNumber;
  while (m.now() - go < run_time()) {
    frame(m, go);
    mixed += (BufferOffset - last) & 0xFFFF;
    last = BufferOffset;
    lead_min = std::min(lead_min, mixed - (m.now() - go) * kRate / pc::kSecond);
    wrapped = wrapped || SongStatus->OrderNumber < last_order;
    last_order = SongStatus->OrderNumber;
  }
  EXPECT_TRUE(wrapped);
  ASSERT_GE(host.bytes.size(), static_cast<size_t>((run_time() / pc::kSecond - 1) * kRate));
  ASSERT_GE(reference.size(), host.bytes.size());
  const auto wrong = std::mismatch(host.bytes.begin(), host.bytes.end(), reference.begin());
  EXPECT_EQ(wrong.first, host.bytes.end())
      << "the card played a byte the mixer did not make there, at sample "
      << (wrong.first - host.bytes.begin());
  EXPECT_GT(lead_min, 0) << "the card overtook the mixer";
}

TEST_P(PumpTempoTest, SilentSongKeepsTheTempo) {
  pc::Machine m;
  Install_Sync_Timer();
  Load_And_Prepare_Song(path_.c_str());
  Install_Sync_Timer();
  Start_Silent_Song();
  ASSERT_EQ(SilentSong, TRUE);
  SyncTimerClient = [] {
    timer_pit_ticks_ += SyncTimerCount;
    Music_Player_Int();
  };
  const pc::Time go = m.now();
  int64_t ticks = 0;
  int position = song_position();
  while (m.now() - go < run_time()) {
    frame(m, go);
    ticks += (song_position() - position + kSongTicks) % kSongTicks;
    position = song_position();
  }
  // A measurement holds the timer back, and the sections lose those frames
  // as the song does: the song keeps time with the timer's runs; without
  // measurements they are virtual time.
  const double timer_ticks = static_cast<double>(timer_pit_ticks_) * kRate / kPitHz / tick_bytes();
  EXPECT_NEAR(static_cast<double>(ticks), timer_ticks, 1.0);
  if (!remeasure_) {
    const double seconds = static_cast<double>(m.now() - go) / pc::kSecond;
    EXPECT_NEAR(static_cast<double>(ticks), seconds * kRate / tick_bytes(), 1.5);
  }
  EXPECT_GT(ticks, kSongTicks) << "the song did not wrap";
}

INSTANTIATE_TEST_SUITE_P(Tempos, PumpTempoTest,
                         ::testing::Combine(::testing::Values(125, 176, 200, 255),
                                            ::testing::Values(4, 8), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<TempoCase>& info) {
                           return "Tempo" + std::to_string(std::get<0>(info.param)) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "Channels" +
                                  (std::get<2>(info.param) ? "_Remeasured" : "");
                         });

}  // namespace
