/*
 * Asks the X server, over SDL's own connection, whether a window manager runs, and fits a window
 * to its display with direct Xlib requests.
 */
#include "host/bare_x11.h"

#include <SDL_syswm.h>

namespace host {

namespace {

struct X11Window {
  Display* display = nullptr;
  Window window = 0;
};

// A null display means the window is not on X11; both callers test it before any Xlib call.
X11Window x11_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads this version to know the struct's layout, so it must be set before the query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return {info.info.x11.display, info.info.x11.window};
}

}  // namespace

// A window manager of this century says so on the root window
// (_NET_SUPPORTING_WM_CHECK names a window of its own).
bool on_bare_x_server(SDL_Window* window) {
  const X11Window x = x11_of(window);
  if (!x.display) return false;
  // True means look up only: None if no client ever created the name.
  const Atom check = XInternAtom(x.display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return true;
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // A missing property still returns Success, with zero items.
  const int status = XGetWindowProperty(x.display, DefaultRootWindow(x.display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &items, &after, &data);
  if (data) XFree(data);
  return status != Success || items == 0;
}

void cover_screen(SDL_Window* window) {
  const X11Window x = x11_of(window);
  SDL_Rect bounds;
  if (!x.display || SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return;
  XMoveResizeWindow(x.display, x.window, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                    static_cast<unsigned>(bounds.h));
  XRaiseWindow(x.display, x.window);
  // Xlib buffers requests; this sends them now.
  XFlush(x.display);
}

}  // namespace host
