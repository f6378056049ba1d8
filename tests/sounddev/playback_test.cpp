// The music pump's sequence of settings on each card family, then three
// seconds of playback: the host must hear the buffer's bytes in ring
// order, block after block, each sample on its clock edge.

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"
#include "pc/sample_stream.h"
#include "sounddev/sound-sb.h"
#include "sounddev/sound-sg.h"
#include "sounddev/sound_test_support.h"
#include "sounddev/sounddev.h"

namespace {

constexpr uint32_t kBlock = 0x8000;
constexpr uint32_t kTotal = 2 * kBlock;

struct Card {
  const char* name;
  uint16_t base;
  uint16_t irq;
  uint8_t vector;
  pc::SampleClock clock;
  uint32_t rate;
  uint8_t bits;
};

void play_three_seconds(const Card& card) {
  sound_test::RecordingHost host;
  pc::Machine m(host);
  Reset_Sound_Layer();
  ASSERT_EQ(Install_Soundcards(), NOERROR);
  ASSERT_EQ(Select_Soundcard(card.name, 0), NOERROR);
  ASSERT_EQ(Setup_Hardware(0, BaseAddress, card.base), NOERROR);
  ASSERT_EQ(Setup_Hardware(0, IRQNumber, card.irq), NOERROR);
  ASSERT_EQ(Setup_Hardware(0, DMAChannel, 1), NOERROR);
  ASSERT_EQ(Reset_Soundcard(0), NOERROR);
  ASSERT_EQ(Setup_Hardware(0, BlockLength, kBlock), NOERROR);
  ASSERT_EQ(Setup_Hardware(0, NumberOfBlocks, 2), NOERROR);
  ASSERT_EQ(Setup_Hardware(0, SampleRate, 22000), NOERROR);
  ASSERT_EQ(Prepare_Play_Sound(0, DMAPlayback), NOERROR);
  ASSERT_NE(SoundBuffer[0], nullptr);
  // A ramp that differs from itself at every shift within the ring.
  for (uint32_t i = 0; i < kTotal; ++i) SoundBuffer[0][i] = static_cast<uint8_t>(i + (i >> 8));
  // The card's interrupts counted on their way to its handler, which has
  // no context of its own.
  static InterruptVector card_handler;
  static int card_interrupts;
  card_handler = DOS_Get_Vector(card.vector);
  card_interrupts = 0;
  DOS_Set_Vector(card.vector, {Get_CS(), [] {
                                 ++card_interrupts;
                                 card_handler.handler();
                               }});
  CurrentDMABuffer = 0;
  ASSERT_EQ(Go_Sound(0), NOERROR);

  int turns = 0;
  while (m.now() < 3 * pc::kSecond) {
    Idle();
    const boolean finished = Play_Block_Finished(0);
    // The count reads one byte early: the position is the bytes played
    // plus one, so while the ring's last byte is pending it reads block 2,
    // which matches neither.
    const uint64_t played = host.bytes().size();
    const uint64_t block = (played % kTotal + 1) / kBlock;
    ASSERT_EQ(finished, block != static_cast<uint64_t>(CurrentDMABuffer) ? TRUE : FALSE)
        << "after " << played << " bytes";
    if (finished == TRUE) {
      CurrentDMABuffer = 1 - CurrentDMABuffer;
      ++turns;
    }
  }

  const std::vector<uint8_t> played = host.bytes();
  const size_t frame = card.bits / 8;
  const double seconds_heard = static_cast<double>(played.size() / frame) / card.rate;
  EXPECT_GT(seconds_heard, 2.9);
  for (size_t i = 0; i < played.size(); ++i) {
    ASSERT_EQ(played[i], SoundBuffer[0][i % kTotal]) << "byte " << i;
  }
  ASSERT_FALSE(host.blocks.empty());
  const int64_t first_edge = card.clock.edges_by(host.blocks[0].start);
  int64_t samples = 0;
  for (const auto& b : host.blocks) {
    ASSERT_EQ(b.start, card.clock.edge_time(first_edge + samples)) << "after " << samples;
    EXPECT_EQ(b.rate, card.rate);
    EXPECT_EQ(b.bits, card.bits);
    EXPECT_EQ(b.channels, 1);
    samples += static_cast<int64_t>(b.data.size() / frame);
  }
  EXPECT_EQ(card_interrupts, static_cast<int>(played.size() / kBlock));
  // Into block 1, then past the ring's last byte, and so on.
  EXPECT_EQ(turns, static_cast<int>((played.size() + 1) / kBlock));
}

TEST(PlaybackTest, SoundBlasterProPlaysTheRingAt22222Hz) {
  play_three_seconds({"sbpro", 0x220, 5, 0x0D, {1'000'000, 45}, 22222, 8});
}

TEST(PlaybackTest, SoundGalaxyPlaysTheRingAsSixteenBitSamplesAt22050Hz) {
  play_three_seconds({"sg16", 0x530, 10, 0x72, {16'934'400, 768}, 22050, 16});
}

}  // namespace
