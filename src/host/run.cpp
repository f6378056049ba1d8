#include "host/run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/capture.h"
#include "host/presenter.h"
#include "host/settings.h"
#include "host/trace.h"
#include "host/video.h"
#include "host/window_module.h"
#include "pc/machine.h"

namespace host {

namespace {

constexpr int kSettingsError = 2;
// The key a scripted press types.
constexpr uint8_t kScriptedKey = ' ';

// How often, in virtual time, the run looks for a signal that ends it.
constexpr pc::Time kSignalPoll = 10 * pc::kMillisecond;

volatile std::sig_atomic_t g_end_signal = 0;

// SIGINT, SIGTERM and SIGHUP end the run as a closed window does: the exit
// handlers run and the capture is finished (a recording installs its own,
// which leave no file). A closed standard output (the program piped into
// head) must not end it: writes to it just fail.
void install_signal_handlers() {
  struct sigaction ending {};
  ending.sa_handler = [](int) { g_end_signal = 1; };
  sigemptyset(&ending.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &ending, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // Past a file size limit a capture write fails, as on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
}

std::unique_ptr<Presenter> make_shown(const Settings& settings, std::string& error) {
  if (!settings.video.empty()) return VideoPresenter::open(settings.video, settings.stats, error);
  if (settings.presenter == PresenterKind::kWindow) {
    std::string why;
    const WindowOptions options{settings.window_scale, settings.fullscreen,
                                settings.screenshot_scale, settings.stats};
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

int run(int argc, char** argv, int (*program)(int, char**)) {
  install_signal_handlers();
  std::string error;
  const std::optional<Settings> settings =
      parse_settings([](const char* name) { return std::getenv(name); }, error);
  if (!settings) {
    std::fprintf(stderr, "tavimor: %s\n", error.c_str());
    return kSettingsError;
  }
  const std::unique_ptr<Presenter> presenter = make_presenter(*settings, error);
  if (!presenter) {
    std::fprintf(stderr, "tavimor: %s\n", error.c_str());
    return kSettingsError;
  }

  pc::MachineConfig config;
  if (settings->cpu_units_per_second) config.cpu_units_per_second = *settings->cpu_units_per_second;
  pc::Machine machine(*presenter, config);
  presenter->attach(machine);
  if (settings->key_at) machine.keyboard().press_at(*settings->key_at, kScriptedKey);
  pc::Timer limit(machine.scheduler(), [&machine] { machine.request_exit(0); });
  if (settings->time_limit) limit.schedule(*settings->time_limit);
  pc::Timer signal_poll(machine.scheduler(), [&] {
    if (g_end_signal) {
      machine.request_exit(0);
    } else {
      signal_poll.schedule(machine.now() + kSignalPoll);
    }
  });
  signal_poll.schedule(kSignalPoll);

  const int status = program(argc, argv);
  machine.run_exit_handlers();
  presenter->finish(status);
  return presenter->exit_status(status);
}

}  // namespace host
