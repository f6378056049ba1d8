#pragma once

#include <cstdint>

// The linear 320x200 frame of mode 13h at the VGA window.
extern uint8_t* screen;

// The program's entry: main of the tavimor module. The host runs it on the
// emulated PC; its arguments are ignored.
namespace tavimor {
int main(int argc, char** argv);
}  // namespace tavimor

void Init_Screen();
// Waits for the next sync timer tick; returns how many ticks passed.
uint32_t Finished_Current_Frame();
