// The globe and then the rotation of its last picture, as main runs them,
// on the emulated PC through the presenters, with the test data and a song
// position the program sets: the two sections as a user sees them.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "display/pscrollw.h"
#include "effects/globe.h"
#include "effects/globe_data.h"
#include "effects/rotate.h"
#include "host/run.h"
#include "music/song_state.h"
#include "services/pc_services.h"
#include "services/timer.h"

namespace {

struct SongStatus Status {};

int Globe_And_Rotation(int, char**) {
  const std::vector<uint8_t> table = globe_data::Sphere();
  std::FILE* file = std::fopen("globedat.dat", "wb");
  if (file == nullptr) return 2;
  std::fwrite(table.data(), 1, table.size(), file);
  std::fclose(file);
  if (Prepare_Rotation_Section(320, 200) == ERROR) return 3;
  SongStatus = &Status;
  Status.OrderNumber = 2;
  Install_Sync_Timer();
  Atexit(Remove_Sync_Timer);
  BIOS_Set_Video_Mode(0x13);
  const std::vector<uint8_t> texture = globe_data::Texture();
  const std::vector<uint8_t> background = globe_data::Background();
  const std::vector<uint8_t> palette = globe_data::Palette();
  Globe_Section(texture.data(), background.data(), palette.data());
  std::vector<uint8_t> screen(65536);
  Read_ModeX_Screen(screen.data());
  // The rotation's source, for the test to turn it by its own model.
  file = std::fopen("rotation_source.raw", "wb");
  if (file == nullptr) return 2;
  std::fwrite(screen.data(), 1, screen.size(), file);
  std::fclose(file);
  Rotation_Section(screen.data(), nullptr);
  // A few more ticks, so that the last start offset is latched and the
  // capture shows the screen the section left.
  for (int i = 0; i < 3; ++i) Finished_Current_Frame();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return host::run(argc, argv, Globe_And_Rotation);
}
