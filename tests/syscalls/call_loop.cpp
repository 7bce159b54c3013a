// kesp-call-loop N: calls kesp_score() N times between two marker system
// calls, so that a trace can count what the calls alone cost. The markers
// are writes to descriptor -1, which fail at once and show in any trace.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

#include "kesp.h"

namespace {
constexpr char kBegin[] = "kesp-call-loop-begin";
constexpr char kEnd[] = "kesp-call-loop-end";
// The write fails with EBADF by design; its trace line is the marker.
void mark(int fd, const char* text, std::size_t length) {
  const ssize_t ignored = ::write(fd, text, length);
  static_cast<void>(ignored);
}
}  // namespace

int main(int argc, char** argv) {
  const long calls = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
  // The first FILE a process opens sets up its heap (brk, getrandom): a cost
  // of the process, which any host has paid long before, not of the call.
  (void)kesp_score();
  mark(-1, kBegin, sizeof kBegin - 1);
  for (long i = 0; i < calls; ++i) {
    (void)kesp_score();
  }
  mark(-1, kEnd, sizeof kEnd - 1);
  return 0;
}
