#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "driver/tavimor.h"
#include "host/scratch.h"
#include "pc/machine.h"
#include "program_fixture.h"
#include "pump_songs.h"
#include "services/timer.h"

namespace {

constexpr int64_t kRate = 22222;  // what the Sound Blaster plays for 22000
constexpr int64_t kTickBytes = 444;

using pump_test::AudioRecorder;
using pump_test::mix_alone;
using pump_test::write_song;

// The program keeps its song until it ends; a test gives it back, as the
// leak checker cannot follow the pointers of the packed records.
class PumpTest : public program_test::ProgramTest {
 protected:
  // The pump runs from the sync timer, as main connects them.
  void SetUp() override {
    SyncTimerClient = Music_Player_Int;
    block_ends_ = 0;
  }
  void TearDown() override {
    std::free(SongStatus);
    Free_Mod_File(Song);
  }
  ScratchDir dir_;
  // What the card's handler sees at each block's end; a handler has no
  // context of its own.
  static inline int64_t ticks_at_block_end_[64];
  static inline pc::Time block_end_time_[64];
  static inline int block_ends_;
  static inline InterruptVector card_handler_;
};

using pump_test::start_music;

pc::Time sample_time(int64_t samples) {
  return samples * pc::kSecond / kRate;
}

TEST_F(PumpTest, NothingIsAskedOfTheCardWhileNotPlaying) {
  pc::Machine m;
  Install_Sync_Timer();
  Load_And_Prepare_Song(write_song(dir_ / "pump_idle.mod").c_str());
  const int32_t offset = BufferOffset;
  const pc::Time before = m.now();
  Music_Player_Int();
  // Not a single port access: no time passed.
  EXPECT_EQ(m.now(), before);
  EXPECT_EQ(BufferOffset, offset);
}

TEST_F(PumpTest, FillEndsInTheSecondHalfAndWaitsForTheCardToEnterIt) {
  pc::Machine m;
  Install_Sync_Timer();
  Load_And_Prepare_Song(write_song(dir_ / "pump_fill.mod").c_str());
  EXPECT_GE(BufferOffset, 0xC000);
  EXPECT_LE(BufferOffset, 0xFFFF);
  EXPECT_EQ(CurrentDMABuffer, 0);
  Install_Sync_Timer();
  Playing = static_cast<boolean>(Go_Sound(0));
  const pc::Time go = m.now();
  const int32_t filled = BufferOffset;
  // The card plays block 0 for 32768 samples: nothing is mixed meanwhile.
  while (m.now() - go < sample_time(0x8000) - 20 * pc::kMillisecond) Finished_Current_Frame();
  EXPECT_EQ(BufferOffset, filled);
  while (m.now() - go < sample_time(0x8000) + 50 * pc::kMillisecond) Finished_Current_Frame();
  EXPECT_NE(BufferOffset, filled);
}

TEST_F(PumpTest, WrapIntoBlockZeroWaitsUntilTheCardLeavesBlockOne) {
  pc::Machine m;
  Install_Sync_Timer();
  Load_And_Prepare_Song(write_song(dir_ / "pump_wrap.mod").c_str());
  Install_Sync_Timer();
  Playing = static_cast<boolean>(Go_Sound(0));
  // Until the card leaves block 1 for the first time, watch every tick.
  int32_t last = BufferOffset;
  bool wrapped = false;
  const pc::Time go = m.now();
  while (m.now() - go < sample_time(0x10000) - 20 * pc::kMillisecond) {
    Finished_Current_Frame();
    if (!wrapped && CurrentDMABuffer == 1) {
      wrapped = true;
      last = BufferOffset;
      // The mixer ran a little way into block 0, never into the card's.
      EXPECT_LT(BufferOffset, 0x8000);
    } else if (wrapped) {
      EXPECT_EQ(BufferOffset, last) << "mixed while the card was still in block 1";
    }
  }
  EXPECT_TRUE(wrapped);
}

TEST_F(PumpTest, EverySettingIsAppliedAfterARefusedReset) {
  pc::Machine m;
  // Nothing answers at the card's ports.
  struct Nothing : pc::PortDevice {
    uint8_t read_port(uint16_t) override { return 0xFF; }
    void write_port(uint16_t, uint8_t) override {}
  } nothing;
  pc::PortMapping silence(m.ports(), 0x220, 16, nothing);
  Install_Sync_Timer();
  Load_And_Prepare_Song(write_song(dir_ / "pump_reset.mod").c_str());
  EXPECT_NE(m.console().transcript().find("Could not reset SB pro (dev0)\n"), std::string::npos);
  const DMAHardwareInfo* info = Get_Device_Info(0)->DeviceInfoDMA;
  EXPECT_EQ(info->BlockLength, 0x8000u);
  EXPECT_EQ(info->NumberOfDMABlocks, 2);
  EXPECT_EQ(info->SampleRate, 22222);
  EXPECT_NE(SongStatus, nullptr);
  EXPECT_NE(m.console().transcript().find("About to play\n"), std::string::npos);
  EXPECT_EQ(SoundPrepared, FALSE);
}

TEST_F(PumpTest, CardPlaysEveryMixedTickInOrderForAMinute) {
  AudioRecorder host;
  pc::Machine m(host);
  const std::string path = write_song(dir_ / "pump_minute.mod");
  const std::vector<uint8_t> reference = mix_alone(path, 63 * 51);
  start_music(path);
  ASSERT_EQ(Playing, TRUE);
  const pc::Time go = m.now();
  int64_t mixed = BufferOffset, lead_min = INT64_MAX, lead_max = 0, later_max = 0;
  int32_t last = BufferOffset;
  pc::Time remeasure = go + 10 * pc::kSecond;
  while (m.now() - go < 61 * pc::kSecond) {
    Finished_Current_Frame();
    // The globe measures the frame afresh while the music plays, holding
    // the ticks back four times for a frame each; here every 2.3 s, so
    // that it falls at every phase of the blocks.
    if (m.now() > remeasure) {
      Install_Sync_Timer();
      remeasure += 2300 * pc::kMillisecond;
    }
    mixed += (BufferOffset - last) & 0xFFFF;
    last = BufferOffset;
    const int64_t heard = (m.now() - go) * kRate / pc::kSecond;
    lead_min = std::min(lead_min, mixed - heard);
    lead_max = std::max(lead_max, mixed - heard);
    if (m.now() - go > 3 * pc::kSecond) later_max = std::max(later_max, mixed - heard);
  }
  ASSERT_GE(host.bytes.size(), static_cast<size_t>(60 * kRate));
  ASSERT_GE(reference.size(), host.bytes.size());
  const auto wrong = std::mismatch(host.bytes.begin(), host.bytes.end(), reference.begin());
  EXPECT_EQ(wrong.first, host.bytes.end())
      << "the card played a byte the mixer did not make there, at sample "
      << (wrong.first - host.bytes.begin());
  // The card never overtook the mixer, and the mixer never ran a whole
  // ring ahead.
  EXPECT_GT(lead_min, 0);
  EXPECT_LT(lead_max, 0x10000);
  std::printf("lead of the song over the card: %lld to %lld bytes, %lld after 3 s\n",
              static_cast<long long>(lead_min), static_cast<long long>(lead_max),
              static_cast<long long>(later_max));
}

// The song's position in ticks (it plays its patterns in order, at speed
// 6; long enough songs do not loop within a test).
int64_t song_ticks() {
  return (static_cast<int64_t>(SongStatus->OrderNumber) * 64 + SongStatus->PatternLine) * 6 +
         SongStatus->Ticks;
}

TEST_F(PumpTest, SongAdvancesAtItsTempoInVirtualTime) {
  pc::Machine m;
  start_music(write_song(dir_ / "pump_tempo.mod", 10));
  // Look at the song each time the card finishes a block: then the
  // mixer's lead is the same but for part of one tick.
  card_handler_ = DOS_Get_Vector(0x08 + 5);
  DOS_Set_Vector(0x08 + 5, {Get_CS(), [] {
                              if (block_ends_ < 64) {
                                ticks_at_block_end_[block_ends_] = song_ticks();
                                block_end_time_[block_ends_] = pc::Machine::current().now();
                                ++block_ends_;
                              }
                              card_handler_.handler();
                            }});
  const pc::Time go = m.now();
  while (m.now() - go < 70 * pc::kSecond) Finished_Current_Frame();
  // 41 blocks of 32768 samples: 60.5 s.
  ASSERT_GE(block_ends_, 45);
  const int64_t ticks = ticks_at_block_end_[43] - ticks_at_block_end_[2];
  const double seconds =
      static_cast<double>(block_end_time_[43] - block_end_time_[2]) / pc::kSecond;
  EXPECT_GT(seconds, 60.0);
  // 444 samples a tick at 22222 a second: 50.05 ticks a second.
  EXPECT_NEAR(static_cast<double>(ticks), seconds * kRate / kTickBytes, 1.0);
}

TEST_F(PumpTest, SilentSongKeepsTheTempo) {
  pc::Machine m;
  Install_Sync_Timer();
  Load_And_Prepare_Song(write_song(dir_ / "pump_silent.mod", 10).c_str());
  Install_Sync_Timer();
  Start_Silent_Song();
  ASSERT_EQ(SilentSong, TRUE);
  const int64_t start_ticks = song_ticks();
  const pc::Time start = m.now();
  while (m.now() - start < 60 * pc::kSecond) Finished_Current_Frame();
  const double seconds = static_cast<double>(m.now() - start) / pc::kSecond;
  EXPECT_NEAR(static_cast<double>(song_ticks() - start_ticks), seconds * kRate / kTickBytes, 1.0);
}

}  // namespace
