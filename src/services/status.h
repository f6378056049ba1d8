#pragma once

#include <cstdint>

// The truth value and the result code every module of the program uses;
// TRUE is 0, as the program defines it.
enum boolean : uint8_t { TRUE = 0, FALSE = 1 };
enum Error : uint8_t { NOERROR = 0, ERROR = 1 };
