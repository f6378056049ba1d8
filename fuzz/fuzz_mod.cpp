// Loads arbitrary bytes as a MOD file and plays 200 ticks of it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "music/mod.h"
#include "music/sound.h"
#include "pc/machine.h"
#include "sounddev/sounddev.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pc::Machine machine;  // the console the loader prints to
  static std::vector<uint8_t> ring(65536);
  SoundBuffer[0] = ring.data();
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  Song* song = Load_Mod_Stream(file);
  std::fclose(file);
  if (song == nullptr) return 0;
  SongStatus* status = Start_Playing_Mod(song);
  int32_t offset = 0;
  for (int tick = 0; tick < 200; ++tick) offset = Get_Block_To_Play(0, status, offset);
  std::free(status);
  Free_Mod_File(song);
  return 0;
}
