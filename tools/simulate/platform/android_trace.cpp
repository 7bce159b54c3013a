// SPDX-License-Identifier: Apache-2.0
// The stand-in libandroid.so's trace calls (<android/trace.h>): the system
// trace records the app when the file platform_files.h names is on the
// device, and each counter goes to it as a line of the trace marker's text.
// As on the platform, the marker is opened once, when the library loads,
// so that asking whether the trace is on reads memory and makes no system
// call; each counter is one write of one whole line, which O_APPEND keeps
// whole beside other writers.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "platform_files.h"

namespace {

// The marker, or -1 while the trace is off.
int marker = -1;

__attribute__((constructor)) void open_marker() {
  marker = ::open(kesp_platform::kAtraceFile, O_WRONLY | O_APPEND | O_CLOEXEC);
}

}  // namespace

extern "C" {

// NOLINTBEGIN(readability-identifier-naming): the platform's names

__attribute__((visibility("default"))) bool ATrace_isEnabled() { return marker >= 0; }

__attribute__((visibility("default"))) void ATrace_setCounter(const char* counterName,
                                                              int64_t counterValue) {
  if (marker < 0 || counterName == nullptr) {
    return;
  }
  char line[512];
  const int length =
      std::snprintf(line, sizeof line, "C|%d|%s|%lld\n", static_cast<int>(::getpid()), counterName,
                    static_cast<long long>(counterValue));
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof line) {
    return;  // a name too long for one line is left out, never cut
  }
  const ssize_t written = ::write(marker, line, static_cast<std::size_t>(length));
  (void)written;  // a marker that cannot be written is a trace without the line
}

// NOLINTEND(readability-identifier-naming)

}  // extern "C"
