/*
 * Presses 20 keys into a keyboard that keeps 15, then checks that takes return the oldest first
 * and that an empty buffer gives 0.
 */
#include "pc/keyboard.h"

#include <gtest/gtest.h>

#include "pc/scheduler.h"

namespace {

TEST(KeyboardTest, TheBufferHoldsFifteenKeysAndDropsTheRest) {
  pc::Scheduler scheduler;
  pc::Keyboard keyboard(scheduler);
  for (uint8_t key = 'a'; key < 'a' + 20; ++key) keyboard.press(key);
  for (uint8_t key = 'a'; key < 'a' + 15; ++key) EXPECT_EQ(keyboard.take(), key);
  EXPECT_FALSE(keyboard.key_waiting());
  EXPECT_EQ(keyboard.take(), 0);
  // Room again once keys are taken.
  keyboard.press('z');
  EXPECT_TRUE(keyboard.key_waiting());
  EXPECT_EQ(keyboard.take(), 'z');
}

}  // namespace
