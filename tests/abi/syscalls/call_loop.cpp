// SPDX-License-Identifier: Apache-2.0
// kesp-call-loop N [floor|read|trace]: calls kesp_score() N times between two
// marker system calls, so that a trace can count what the calls alone cost.
// The markers are writes to descriptor -1, which fail at once and show in
// any trace. With "floor", each of the N rounds instead opens, reads and
// closes both entries with plain system calls: what any reader pays at
// least. With "read", each calls kesp_read() of libkesp_read.so. With
// "trace", each puts one reading and its trend on the system trace's
// counters (kesp_trace_reading()), and the last call's answer is printed.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "kesp.h"
#include "kesp_core/entry_paths.h"
#include "kesp_core/entry_reading.h"
#include "kesp_read.h"

namespace {
constexpr char kBegin[] = "kesp-call-loop-begin";
constexpr char kEnd[] = "kesp-call-loop-end";
// The write fails with EBADF by design; its trace line is the marker.
void mark(int fd, const char* text, std::size_t length) {
  const ssize_t ignored = ::write(fd, text, length);
  static_cast<void>(ignored);
}

void read_both_entries() {
  char buffer[128];
  for (const char* path : {kesp::kSensorPath, kesp::kLimitPath}) {
    const int fd = ::open(path, kesp::kEntryOpenFlags);
    static_cast<void>(::read(fd, buffer, sizeof buffer));
    static_cast<void>(::close(fd));
  }
}
}  // namespace

int main(int argc, char** argv) {
  const long calls = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
  const bool floor = argc > 2 && std::strcmp(argv[2], "floor") == 0;
  const bool read = argc > 2 && std::strcmp(argv[2], "read") == 0;
  const bool trace = argc > 2 && std::strcmp(argv[2], "trace") == 0;
  kesp_reading reading{};
  kesp_trace counters{};
  kesp_trend trend{};
  std::int32_t traced = -1;
  if (trace) {
    (void)kesp_trace_init(&counters, sizeof counters);
    (void)kesp_trend_init(&trend, sizeof trend);
    // Its first call pays for binding the platform's symbols.
    traced = kesp_trace_reading(&counters, &reading, &trend);
  }
  // The first call pays for what a process pays once (the loader binding
  // the symbols); a host has paid it long before.
  (void)kesp_score();
  (void)kesp_read(&reading, sizeof reading);
  mark(-1, kBegin, sizeof kBegin - 1);
  for (long i = 0; i < calls; ++i) {
    if (floor) {
      read_both_entries();
    } else if (read) {
      (void)kesp_read(&reading, sizeof reading);
    } else if (trace) {
      traced = kesp_trace_reading(&counters, &reading, &trend);
    } else {
      (void)kesp_score();
    }
  }
  mark(-1, kEnd, sizeof kEnd - 1);
  if (trace) {
    kesp_trace_close(&counters);
    (void)std::printf("%d\n", static_cast<int>(traced));
  }
  return 0;
}
