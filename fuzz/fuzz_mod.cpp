// Loads arbitrary bytes as a MOD file, by name as the program does, and
// plays 200 ticks of it.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_file.h"
#include "music/mod.h"
#include "music/sound.h"
#include "pc/machine.h"
#include "sounddev/sounddev.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pc::Machine machine;  // the console the loader prints to
  static std::vector<uint8_t> ring(65536);
  SoundBuffer[0] = ring.data();
  Song* song = Load_Mod_File(fuzz::Input_File(data, size).c_str());
  if (song == nullptr) return 0;
  SongStatus* status = Start_Playing_Mod(song);
  int32_t offset = 0;
  for (int tick = 0; tick < 200 && status != nullptr; ++tick) {
    offset = Get_Block_To_Play(0, status, offset);
    if (offset < 0 || offset > 0xFFFF) std::abort();
  }
  std::free(status);
  Free_Mod_File(song);
  return 0;
}
