// Renders a MOD once through the program's mixer, tick by tick as the music
// pump does, to standard output as unsigned 8-bit mono samples, and says on
// standard error how many it wrote. The song ends where its position would
// go back (past its last position, or a jump backwards), as players do when
// told not to loop. bench/table times it against other players.

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "music/mod.h"
#include "music/sound.h"
#include "pc/machine.h"
#include "sounddev/sounddev.h"

namespace {

constexpr int32_t kRingBytes = 65536;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s song.mod > samples.u8\n", argv[0]);
    return 2;
  }
  pc::Machine machine;
  Song* song = Load_Mod_File(argv[1]);
  if (song == nullptr) return 1;
  SongStatus* status = Start_Playing_Mod(song);
  std::vector<uint8_t> ring(kRingBytes);
  SoundBuffer[0] = ring.data();
  int32_t offset = 0;
  uint64_t samples = 0;
  int32_t order = status->OrderNumber;
  for (;;) {
    const int32_t next = Get_Block_To_Play(0, status, offset);
    if (status->OrderNumber < order) break;
    order = status->OrderNumber;
    // A tick is far shorter than the ring: it wraps at most once.
    const int32_t length = (next - offset) & (kRingBytes - 1);
    const int32_t first = std::min(length, kRingBytes - offset);
    std::fwrite(&ring[static_cast<size_t>(offset)], 1, static_cast<size_t>(first), stdout);
    std::fwrite(ring.data(), 1, static_cast<size_t>(length - first), stdout);
    samples += static_cast<uint64_t>(length);
    offset = next;
  }
  std::fprintf(stderr, "%" PRIu64 " samples\n", samples);
  SoundBuffer[0] = nullptr;
  std::free(status);
  Free_Mod_File(song);
  return 0;
}
