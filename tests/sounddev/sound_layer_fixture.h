#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pc/machine.h"
#include "sounddev/sounddev.h"

namespace sound_test {

// A machine with the sound layer installed afresh on it, and what the
// program printed since the last look.
struct SoundLayerTest : ::testing::Test {
  SoundLayerTest() {
    Reset_Sound_Layer();
    Install_Soundcards();
  }
  std::string printed() {
    const std::string& all = m.console().transcript();
    std::string fresh = all.substr(seen_);
    seen_ = all.size();
    return fresh;
  }

  pc::Machine m;
  size_t seen_ = 0;
};

}  // namespace sound_test
