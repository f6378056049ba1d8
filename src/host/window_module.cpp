// The entry point of the window module, and of a program that links the
// window in.

#include "host/window.h"

extern "C" __attribute__((visibility("default"))) host::Presenter* tavimor_open_window(
    const host::WindowOptions& options, std::string& error) {
  return host::WindowPresenter::open(options, error).release();
}
