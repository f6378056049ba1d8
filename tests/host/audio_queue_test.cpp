#include "host/audio_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kRate = 22222;

// SDL's dummy driver takes the queue at the device's rate, in real time,
// like a sound card nobody hears. Nothing here depends on how promptly it
// does: each check waits for what must come, or for what cannot.
std::unique_ptr<host::AudioQueue> open_queue() {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string error;
  auto queue = host::AudioQueue::open(error);
  EXPECT_TRUE(queue) << error;
  return queue;
}

// Waits, ten seconds at most, until `done`.
template <typename Done>
bool eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The sound of a card at kRate from `start`.
pc::AudioBlock block(const std::vector<uint8_t>& samples, pc::Time start) {
  return {start, kRate, 8, 1, samples};
}

// Less than the depth queued, the device waits: that is no underrun, and
// nothing is played. Once deep enough it plays all, by virtual time; run
// dry, that is one underrun, and the depth has grown.
TEST(AudioQueueTest, TheDeviceWaitsForTheDepthAndGrowsItWhenRunningDry) {
  const auto queue = open_queue();
  ASSERT_TRUE(queue);
  EXPECT_EQ(queue->depth(), host::AudioQueue::kMinDepth);
  const std::vector<uint8_t> ten_ms(kRate / 100, 0x80);
  queue->play(block(ten_ms, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(queue->playing());
  EXPECT_EQ(queue->played(), 0);

  const std::vector<uint8_t> second(kRate, 0x80);
  queue->play(block(second, 10 * pc::kMillisecond));
  const pc::Time end = queue->queued_until();
  EXPECT_NEAR(static_cast<double>(end), 1.01 * pc::kSecond, pc::kMillisecond);
  EXPECT_TRUE(eventually([&] { return queue->playing(); }));
  EXPECT_EQ(queue->underruns(), 0u);
  EXPECT_TRUE(eventually([&] { return queue->underruns() == 1; }));
  EXPECT_TRUE(eventually([&] { return queue->played() == end; }))
      << "all of it plays, and no further";
  EXPECT_FALSE(queue->playing());
  // Running low, then dry: it grew.
  EXPECT_GE(queue->depth(), 2 * host::AudioQueue::kMinDepth);
  EXPECT_EQ(queue->largest_depth(), queue->depth());
}

// Where no card plays, the queue fills with silence up to what the cards
// can no longer hand over, so that the device, and the pictures paced by
// it, go on.
TEST(AudioQueueTest, TimeWithoutSoundIsSilenceOnceNoCardCanStillPlayIt) {
  const auto queue = open_queue();
  ASSERT_TRUE(queue);
  queue->reached(pc::kSecond);
  const pc::Time silence = queue->queued_until();
  // Before any card played, one at the slowest rate may still come.
  EXPECT_GT(silence, pc::kSecond - 200 * pc::kMillisecond);
  EXPECT_LT(silence, pc::kSecond - 100 * pc::kMillisecond);
  const std::vector<uint8_t> ten_ms(kRate / 100, 0x80);
  queue->play(block(ten_ms, pc::kSecond));
  queue->reached(2 * pc::kSecond);
  // A card at 22222 Hz hands over what it played every 512 samples.
  EXPECT_GT(queue->queued_until(), 2 * pc::kSecond - 30 * pc::kMillisecond);
  EXPECT_LT(queue->queued_until(), 2 * pc::kSecond - 20 * pc::kMillisecond);
}

// Frozen, the device takes nothing, however long; thawed, it goes on.
TEST(AudioQueueTest, AFrozenQueuePlaysNothing) {
  const auto queue = open_queue();
  ASSERT_TRUE(queue);
  const std::vector<uint8_t> second(kRate, 0x80);
  queue->play(block(second, 0));
  ASSERT_TRUE(eventually([&] { return queue->played() > 0; }));
  queue->freeze(true);
  const pc::Time frozen_at = queue->played();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(queue->played(), frozen_at);
  EXPECT_FALSE(queue->playing());
  queue->freeze(false);
  EXPECT_TRUE(eventually([&] { return queue->played() > frozen_at; }));
  EXPECT_EQ(queue->underruns(), 0u);
}

}  // namespace
