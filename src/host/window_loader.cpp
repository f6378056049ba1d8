#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "host/window_module.h"

// A program that links the window in (a test's) has the entry point itself;
// the program proper finds it in the module.
extern "C" host::Presenter* tavimor_open_window(const host::WindowOptions& options,
                                                std::string& error) __attribute__((weak));

namespace host {

namespace {

using Entry = decltype(&tavimor_open_window);

// Only places fixed by where the program itself is: beside it (the build
// tree), else where it is installed with it. Nothing from the environment
// chooses the code loaded.
Entry find_module(std::string& error) {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) {
    error = "cannot find the program's own directory: " + failed.message();
    return nullptr;
  }
  const std::filesystem::path dir = program.parent_path();
  error = "no window module";
  for (const std::filesystem::path& module :
       {dir / TAVIMOR_WINDOW_MODULE,
        dir / TAVIMOR_WINDOW_MODULE_INSTALLED / TAVIMOR_WINDOW_MODULE}) {
    if (!std::filesystem::exists(module, failed)) continue;
    // Kept loaded to the end: the presenter's code lives in it.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      error = dlerror();
      return nullptr;
    }
    if (auto entry = reinterpret_cast<Entry>(dlsym(handle, "tavimor_open_window"))) return entry;
    error = module.string() + " has no entry point";
    return nullptr;
  }
  error += " (" + (dir / TAVIMOR_WINDOW_MODULE).string() + ")";
  return nullptr;
}

}  // namespace

std::unique_ptr<Presenter> open_window(const WindowOptions& options, std::string& error) {
  Entry entry = tavimor_open_window;
  if (entry == nullptr) entry = find_module(error);
  if (entry == nullptr) return nullptr;
  return std::unique_ptr<Presenter>(entry(options, error));
}

}  // namespace host
