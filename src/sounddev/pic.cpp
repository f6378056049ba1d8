/*
 * Packs both base vectors into one word: 0x08 and 0x70 give 0x0870.
 */
#include "sounddev/pic.h"

#include "services/pc_services.h"

uint16_t Get_PIC_Base_Interrupts() {
  uint8_t master = 0;
  uint8_t slave = 0;
  DPMI_Get_Version(&master, &slave);
  return static_cast<uint16_t>(master << 8 | slave);
}
