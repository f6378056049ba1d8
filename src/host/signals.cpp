#include "host/signals.h"

#include <csignal>
#include <initializer_list>

namespace host {

namespace {

volatile std::sig_atomic_t g_end_signal = 0;

void on_end_signal(int) {
  g_end_signal = 1;
}

}  // namespace

void install_end_signals() {
  // No SA_RESTART: a wait in progress returns, and looks at the mark.
  struct sigaction ending {};
  ending.sa_handler = on_end_signal;
  sigemptyset(&ending.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &ending, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

bool end_signalled() {
  return g_end_signal != 0;
}

}  // namespace host
