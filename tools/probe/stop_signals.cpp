#include "stop_signals.h"

#include <csignal>

#include "trace_file.h"

namespace {

// Set once, before any handler is installed.
int g_trace_fd = -1;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kStopSignals) {
    sigaddset(&set, signal);
  }
  return set;
}

}  // namespace

// The stop signals are blocked while this runs. The one received gets its
// default action back and is raised again, which ends the process as soon
// as the handler returns. Another stop signal pending by then runs the
// handler once more; `ended` keeps the closing text single.
extern "C" void kesp_probe_on_stop_signal(int signal) {
  static volatile sig_atomic_t ended = 0;
  if (ended == 0) {
    ended = 1;
    kesp_probe::write_trace_end(g_trace_fd);
  }
  // Whoever started the probe sees that the signal ended it.
  (void)std::signal(signal, SIG_DFL);
  (void)std::raise(signal);
}

namespace kesp_probe {

void end_trace_on_stop_signals(int trace_fd) {
  g_trace_fd = trace_fd;
  struct sigaction action {};
  action.sa_handler = kesp_probe_on_stop_signal;
  action.sa_mask = stop_signal_set();
  for (const int signal : kStopSignals) {
    (void)::sigaction(signal, &action, nullptr);
  }
}

void hold_stop_signals() {
  const sigset_t set = stop_signal_set();
  (void)::sigprocmask(SIG_BLOCK, &set, nullptr);
}

void release_stop_signals() {
  const sigset_t set = stop_signal_set();
  (void)::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace kesp_probe
