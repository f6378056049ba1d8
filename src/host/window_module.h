#pragma once

// The window lives in a module of its own, the only code that links SDL: a
// run that opens no window never loads SDL and the libraries it needs.

#include <memory>
#include <string>

#include "host/presenter.h"

namespace host {

struct WindowOptions {
  // Initial size in multiples of 320x240.
  int scale = 3;
  bool fullscreen = false;
  // Screenshots also at 320x240 times this; 0: only 320x200.
  int screenshot_scale = 0;
  bool stats = false;
  // The sound's level in percent of the card's.
  int volume = 100;
  // Presents on the display's refresh where the renderer offers it.
  bool vsync = true;
};

// A window presenter, as WindowPresenter::open makes it, from the window
// module: the one beside the program, else the one installed with it. Null,
// and the reason, when there is no module or no window.
std::unique_ptr<Presenter> open_window(const WindowOptions& options, std::string& error);

}  // namespace host

// The module's entry point, by this name: WindowPresenter::open, the
// presenter released to the caller, who deletes it.
extern "C" host::Presenter* tavimor_open_window(const host::WindowOptions& options,
                                                std::string& error);
