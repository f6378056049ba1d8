#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/scratch.h"
#include "mod_builder.h"
#include "music/mod.h"
#include "music/sound.h"
#include "pc/machine.h"
#include "sounddev/sounddev.h"

namespace music_test {

// A machine for the console, a 64 KB ring as device 0's DMA buffer, and the
// song under test with its playing state.
class MusicTest : public ::testing::Test {
 protected:
  MusicTest() : ring_(65536, 0xAA) { SoundBuffer[0] = ring_.data(); }
  ~MusicTest() override {
    SoundBuffer[0] = nullptr;
    std::free(status_);
    Free_Mod_File(song_);
  }

  Song* load(const ModBuilder& builder) {
    song_ = Load_Mod_File(builder.write(file_name()).c_str());
    return song_;
  }
  SongStatus* play(const ModBuilder& builder) {
    if (load(builder) != nullptr) status_ = Start_Playing_Mod(song_);
    return status_;
  }
  // One call of the mixer from the current offset; returns the bytes written.
  std::vector<uint8_t> tick() {
    const int32_t from = offset_;
    offset_ = Get_Block_To_Play(0, status_, offset_);
    std::vector<uint8_t> out;
    for (int32_t i = from; i != offset_; i = (i + 1) & 0xFFFF) out.push_back(ring_[i]);
    return out;
  }
  void ticks(int count) {
    for (int i = 0; i < count; ++i) tick();
  }
  std::string console() { return machine_.console().transcript(); }
  // A song file named after the test, in the test's own directory.
  std::string file_name() const {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    return scratch_ / (name + ".mod");
  }

  ScratchDir scratch_;
  pc::Machine machine_;
  std::vector<uint8_t> ring_;
  Song* song_ = nullptr;
  SongStatus* status_ = nullptr;
  int32_t offset_ = 0;
};

}  // namespace music_test
