#pragma once

#include <cstdint>

// The interrupt controllers' base vectors from the DOS extender: the
// master's in the high byte, the slave's in the low byte.
uint16_t Get_PIC_Base_Interrupts();
