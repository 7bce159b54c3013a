// SPDX-License-Identifier: Apache-2.0
#include "open_failure.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

namespace kesp {
namespace {

// Both entries report with the same text; perror appends ": <reason>".
constexpr const char* kOpenFailure = "Failed to open Tj path:";

bool pipe_signal_pending() {
  sigset_t pending;
  return ::sigpending(&pending) == 0 && ::sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

void report_open_failure(int open_errno) {
  // Standard error may be a pipe whose reader has gone; the write must not
  // end the host process with SIGPIPE. Blocked for this thread only, the
  // signal that the write raises stays pending and is taken back below;
  // one that was pending before is not ours and stays.
  sigset_t pipe_only;
  sigset_t caller_mask;
  (void)::sigemptyset(&pipe_only);
  (void)::sigaddset(&pipe_only, SIGPIPE);
  const bool masked = ::pthread_sigmask(SIG_BLOCK, &pipe_only, &caller_mask) == 0;
  const bool pending_before = masked && pipe_signal_pending();
  errno = open_errno;
  std::perror(kOpenFailure);
  if (masked) {
    if (!pending_before && pipe_signal_pending()) {
      const timespec no_wait{};
      (void)::sigtimedwait(&pipe_only, nullptr, &no_wait);
    }
    (void)::pthread_sigmask(SIG_SETMASK, &caller_mask, nullptr);
  }
}

}  // namespace kesp
