#pragma once

#include <cstdint>

// The page's side of the web host (page_bridge.js): calls into the page's
// script. page_wait is the one that may give the browser its turn: the
// program's stack is put aside meanwhile and resumed where it was.
extern "C" {
int page_wants_sound();
int page_wants_picture(double number);
void page_picture(double number, double seconds, const uint8_t* rgba);
void page_sound(const int16_t* samples, int count);
void page_console(const char* text, int size);
void page_wait(double seconds);
int page_take_key();
}
