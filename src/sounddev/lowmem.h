#pragma once

// Conventional memory through the DOS extender's DPMI host.

#include <cstdint>

// A block of at least Size bytes below 640 KB, or null; its handle (the
// block's selector) goes to *Handle.
void* low_malloc(uint32_t Size, uint16_t* Handle);
// 1 when the block is released, 0 when the host refuses.
int low_free(uint16_t Handle);
