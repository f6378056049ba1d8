// The program on the emulated PC in a web page: the page sets the run's
// settings as the environment (from its address), the data set is the
// directory it runs in, and the trace, when asked for, is a file the page
// reads at the end.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "driver/tavimor.h"
#include "host/settings.h"
#include "host/trace.h"
#include "page_bridge.h"
#include "pc/machine.h"
#include "web_presenter.h"

namespace {

constexpr int kSettingsError = 2;
constexpr uint8_t kScriptedKey = ' ';
// Where the page puts the data set.
constexpr const char* kDataDirectory = "/data";

int refuse(const std::string& error) {
  const std::string line = "tavimor: " + error + "\n";
  page_console(line.data(), static_cast<int>(line.size()));
  return kSettingsError;
}

}  // namespace

int main(int argc, char** argv) {
  // The page's settings come from its address, as variables only.
  const host::Invocation invocation = host::parse_invocation(host::setting_variables(), {});
  if (invocation.action == host::Invocation::Action::kError) return refuse(invocation.error);
  for (const std::string& warning : invocation.warnings) {
    const std::string line = "tavimor: warning: " + warning + "\n";
    page_console(line.data(), static_cast<int>(line.size()));
  }
  const host::Settings* settings = &invocation.settings;
  std::string error;

  std::unique_ptr<host::Presenter> presenter = std::make_unique<web::WebPresenter>();
  if (!settings->trace_file.empty()) {
    presenter = host::TracePresenter::open(std::move(presenter), settings->trace_file, error);
    if (!presenter) return refuse(error);
  }

  pc::MachineConfig config;
  config.current_directory = kDataDirectory;
  if (settings->cpu_units_per_second) config.cpu_units_per_second = *settings->cpu_units_per_second;
  pc::Machine machine(*presenter, config);
  presenter->attach(machine);
  if (settings->key_at) machine.keyboard().press_at(*settings->key_at, kScriptedKey);
  pc::Timer limit(machine.scheduler(), [&machine] { machine.request_exit(0); });
  if (settings->time_limit) limit.schedule(*settings->time_limit);

  const int status = tavimor::main(argc, argv);
  machine.run_exit_handlers();
  // The page learns of the end from the runtime's exit, once every output
  // (the trace's last line too) is finished: an exit as the time limit's,
  // since a main that returns after giving the browser its turn does not
  // exit the runtime.
  std::exit(presenter->finish(status));
}
