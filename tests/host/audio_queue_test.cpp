#include "host/audio_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// SDL's dummy driver consumes the queue at the device's rate, in real time,
// like a sound card nobody hears.
TEST(AudioQueueTest, AQueueThatRanDryBeforeTheNextBlockIsAnUnderrun) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string error;
  const auto queue = host::AudioQueue::open(error);
  ASSERT_TRUE(queue) << error;
  constexpr uint32_t kRate = 22222;
  const std::vector<uint8_t> ten_ms(kRate / 100, 0x80);
  const std::vector<uint8_t> hundred_ms(kRate / 10, 0x80);
  const auto play = [&queue](const std::vector<uint8_t>& samples) {
    queue->play({0, kRate, 8, 1, samples});
  };

  // Not started yet (under the 80 ms it waits for): waiting is no underrun.
  play(ten_ms);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  play(ten_ms);
  EXPECT_EQ(queue->underruns(), 0u);

  // Started; kept fed, then left to run dry.
  play(hundred_ms);
  play(hundred_ms);
  EXPECT_EQ(queue->underruns(), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  play(hundred_ms);
  EXPECT_EQ(queue->underruns(), 1u);
}

}  // namespace
