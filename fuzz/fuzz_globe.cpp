// Arbitrary bytes as "globedat.dat": refused as the section refuses a
// damaged table, or drawn through a whole globe section (both phases, 431
// frames) from a texture and a background of exactly their sizes, so that
// a read outside them is caught.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "effects/globe.h"
#include "pc/machine.h"
#include "services/pc_services.h"
#include "services/timer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pc::Machine machine;
  static const bool ticking = [] {
    Install_Sync_Timer();
    BIOS_Set_Video_Mode(0x13);
    return true;
  }();
  (void)ticking;
  // The section reads at most this much of the file.
  const std::vector<uint8_t> table(data, data + std::min<size_t>(size, 64000));
  if (!Globe_Data_Usable(table.data(), static_cast<uint32_t>(table.size()))) return 0;
  std::vector<uint8_t> texture(64000), background(128000);
  for (size_t i = 0; i < texture.size(); ++i) texture[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < background.size(); ++i) background[i] = static_cast<uint8_t>(i / 320);
  Setup_Globe_Screen(background.data());
  Do_Globe_Effect(table.data(), texture.data());
  return 0;
}
