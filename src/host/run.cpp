/*
 * Takes a run from the command line to its exit status: settings first, then the data directory,
 * the presenter, the machine, the program, its exit handlers and the presenter's finish. The
 * presenter is a chain, the shown output innermost with capture and trace wrapped round it, and it
 * is the machine's host. The time limit and the end signals both work through timers on the
 * machine's scheduler, which call request_exit. A run that cannot start says why on standard error
 * and returns before the machine is made.
 */
#include "host/run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/capture.h"
#include "host/data_dir.h"
#include "host/presenter.h"
#include "host/settings.h"
#include "host/signals.h"
#include "host/trace.h"
#include "host/version.h"
#include "host/video.h"
#include "host/window_module.h"
#include "pc/machine.h"

namespace host {

namespace {

constexpr int kSettingsError = 2;
// As for a missing data file: there is nothing to show.
constexpr int kNoData = 1;
// The key a scripted press types.
constexpr uint8_t kScriptedKey = ' ';

// How often, in virtual time, the run looks for a signal that ends it.
constexpr pc::Time kSignalPoll = 10 * pc::kMillisecond;

// A window that does not open falls through to headless with a message, so only the video can make
// this return null, with the reason in error.
std::unique_ptr<Presenter> make_shown(const Settings& settings, std::string& error) {
  if (!settings.video.empty()) return VideoPresenter::open(settings.video, settings.stats, error);
  if (settings.presenter == PresenterKind::kWindow) {
    std::string why;
    const WindowOptions options{settings.window_scale,     settings.fullscreen,
                                settings.screenshot_scale, settings.stats,
                                settings.volume,           settings.vsync};
    if (auto window = open_window(options, why)) {
      return window;
    }
    const bool ends = settings.key_at || settings.time_limit;
    std::fprintf(stderr, "tavimor: no display server (%s); running headless%s\n", why.c_str(),
                 ends ? "" : " until the program ends by itself (TAVIMOR_KEY_AT presses a key)");
  }
  if (settings.presenter == PresenterKind::kHeadless && !settings.key_at && !settings.time_limit) {
    std::fprintf(stderr,
                 "tavimor: headless with neither TAVIMOR_KEY_AT nor TAVIMOR_TIME_LIMIT: the last "
                 "section waits for a key, so this runs until Ctrl-C or SIGTERM ends it\n");
  }
  return std::make_unique<NoPicturePresenter>(settings.stats);
}

// Each wrapper takes ownership of the presenter before it, so the trace, when there is one, is
// outermost and holds the capture, which holds what is shown. Null from any step means the run
// must not start.
std::unique_ptr<Presenter> make_presenter(const Settings& settings, std::string& error) {
  std::unique_ptr<Presenter> presenter = make_shown(settings, error);
  if (!presenter) return nullptr;
  if (!settings.capture_dir.empty()) {
    presenter = CapturePresenter::open(std::move(presenter), settings.capture_dir,
                                       settings.capture_every, error);
    if (!presenter) return nullptr;
  }
  if (!settings.trace_file.empty()) {
    presenter = TracePresenter::open(std::move(presenter), settings.trace_file, error);
  }
  return presenter;
}

}  // namespace

int run(int argc, char** argv, int (*program)(int, char**), const char* data_marker) {
  // Comes before everything else, so that a signal during the setup is already marked and the
  // first poll ends the run.
  install_end_signals();
  const Invocation invocation =
      parse_invocation(setting_variables(), std::vector<std::string>(argv + 1, argv + argc));
  switch (invocation.action) {
    case Invocation::Action::kHelp:
      std::fputs(help_text().c_str(), stdout);
      return 0;
    case Invocation::Action::kVersion:
      std::fputs(version_text().c_str(), stdout);
      return 0;
    case Invocation::Action::kError:
      std::fprintf(stderr, "tavimor: %s\nTry 'tavimor --help' for more information.\n",
                   invocation.error.c_str());
      return kSettingsError;
    case Invocation::Action::kRun:
      break;
  }
  for (const std::string& warning : invocation.warnings) {
    std::fprintf(stderr, "tavimor: warning: %s\n", warning.c_str());
  }
  const Settings* settings = &invocation.settings;
  std::string error;
  std::string data_dir = settings->data_dir;
  // With neither a marker nor a directory given, the search is skipped and data_dir stays empty.
  if (data_marker || !data_dir.empty()) {
    const auto found =
        find_data_directory(data_dir, data_marker, installed_data_directory(), error);
    if (!found) {
      std::fprintf(stderr, "tavimor: %s\n", error.c_str());
      return kNoData;
    }
    data_dir = found->string();
  }

  // Made before the machine, which takes it by reference, and so destroyed after it. The timers
  // below are declared after the machine for the same reason: they go before its scheduler does.
  const std::unique_ptr<Presenter> presenter = make_presenter(*settings, error);
  if (!presenter) {
    std::fprintf(stderr, "tavimor: %s\n", error.c_str());
    return kSettingsError;
  }

  pc::MachineConfig config;
  if (settings->cpu_units_per_second) config.cpu_units_per_second = *settings->cpu_units_per_second;
  config.current_directory = data_dir;
  pc::Machine machine(*presenter, config);
  presenter->attach(machine);
  if (settings->key_at) machine.keyboard().press_at(*settings->key_at, kScriptedKey);
  pc::Timer limit(machine.scheduler(), [&machine] { machine.request_exit(0); });
  if (settings->time_limit) limit.schedule(*settings->time_limit);
  // The timer schedules itself again each time it finds no signal, which is why it captures itself
  // by reference. A signal that comes at 14 ms of virtual time is seen at 20 ms.
  pc::Timer signal_poll(machine.scheduler(), [&] {
    if (end_signalled()) {
      machine.request_exit(0);
    } else {
      signal_poll.schedule(machine.now() + kSignalPoll);
    }
  });
  signal_poll.schedule(kSignalPoll);

  // The command line is the host's: the program, as on DOS, is given none.
  char* program_argv[] = {argv[0], nullptr};
  const int status = program(1, program_argv);
  // The exit handlers run while the presenter is still open, so what they output is in before
  // finish closes the run.
  machine.run_exit_handlers();
  return presenter->finish(status);
}

}  // namespace host
