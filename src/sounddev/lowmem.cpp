/*
 * Takes conventional memory from the DPMI host in 16-byte paragraphs, rounded up so that 17 bytes
 * take two, and frees it by its selector.
 */
#include "sounddev/lowmem.h"

#include "services/pc_services.h"

void* low_malloc(uint32_t Size, uint16_t* Handle) {
  if (Handle == nullptr) return nullptr;
  const uint32_t paragraphs = (Size + 15) / 16;
  if (paragraphs > 0xFFFF) return nullptr;
  uint16_t segment = 0;
  uint16_t selector = 0;
  if (DPMI_Allocate_DOS_Memory(static_cast<uint16_t>(paragraphs), &segment, &selector)) {
    return nullptr;
  }
  *Handle = selector;
  return Real_To_Pointer(segment);
}

int low_free(uint16_t Handle) {
  return DPMI_Free_DOS_Memory(Handle) ? 0 : 1;
}
