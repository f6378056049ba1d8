#pragma once

#include <SDL.h>

namespace host {

// An X server with no window manager leaves a window that asks for full
// screen at its size, while SDL takes it to be as large as the screen:
// the picture, fitted to the screen, is cut off. These tell that case and
// do the window manager's part.

// True when the window is on an X server that no window manager runs.
bool on_bare_x_server(SDL_Window* window);

// Moves and resizes the X window to cover its screen.
void cover_screen(SDL_Window* window);

}  // namespace host
