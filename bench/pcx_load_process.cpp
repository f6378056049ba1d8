// Loads the PCX file named on the command line through Load_PCX on the
// emulated PC, as the program does, and exits: the whole process, start-up
// included, is what bench/table times against other PCX readers.

#include <cstdio>
#include <cstdlib>

#include "display/pcx_load.h"
#include "pc/machine.h"

namespace {

// As the program's headless runs have it: nothing looks at the screen while
// the disk's time passes, so the display composes no frames.
class NoPictureHost : public pc::Host {
 public:
  bool reads_pixels() const override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s picture.pcx\n", argv[0]);
    return 2;
  }
  NoPictureHost host;
  pc::Machine machine(host);
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* picture = Load_PCX(argv[1], &width, &height);
  if (picture == nullptr) return 1;
  std::free(picture);
  return 0;
}
