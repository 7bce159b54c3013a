// SPDX-License-Identifier: Apache-2.0
// Read Thermal Any Source called as a game's C++ calls it, built with the
// engine stand-in, read as the C table's reader (tests/abi/sources/
// print_sources.c) reads, so that the same table's rows hold the plugin to
// the same source, status and score: one line each reading that differs
// from the one before, in that reader's format.
// Usage: sources [--reads N --hz F]
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "KespBlueprintLibrary.h"

namespace {

std::string LineOf(const FKespReading& Reading) {
  char Headroom[32] = "nan";
  if (!std::isnan(Reading.PlatformHeadroom)) {
    (void)std::snprintf(Headroom, sizeof(Headroom), "%.2f",
                        static_cast<double>(Reading.PlatformHeadroom));
  }
  char Line[256];
  (void)std::snprintf(Line, sizeof(Line),
                      "source=%d status=%d entry=%d error=%d score=%d platform_status=%d "
                      "platform_headroom=%s",
                      static_cast<int>(Reading.Source), static_cast<int>(Reading.Status),
                      static_cast<int>(Reading.Entry), Reading.Error, Reading.Score,
                      Reading.PlatformStatus, Headroom);
  return Line;
}

}  // namespace

int main(int argc, char** argv) {
  long Reads = 1;
  long Hz = 60;
  for (int At = 1; At < argc; ++At) {
    if (std::strcmp(argv[At], "--reads") == 0 && At + 1 < argc) {
      Reads = std::strtol(argv[++At], nullptr, 10);
    } else if (std::strcmp(argv[At], "--hz") == 0 && At + 1 < argc) {
      Hz = std::strtol(argv[++At], nullptr, 10);
    } else {
      std::fprintf(stderr, "sources: not an option, or one without its value: %s\n", argv[At]);
      return 2;
    }
  }
  if (Reads < 1 || Hz < 1 || Hz > 1000) {
    std::fprintf(stderr, "sources: --reads from 1, --hz from 1 to 1000\n");
    return 2;
  }
  timespec Next{};
  (void)clock_gettime(CLOCK_MONOTONIC, &Next);
  std::string Last;
  for (long N = 0; N < Reads; ++N) {
    if (N > 0) {
      // The n-th read's time counted from the first, so that late wake-ups
      // do not add up.
      Next.tv_nsec += 1000000000L / Hz;
      if (Next.tv_nsec >= 1000000000L) {
        Next.tv_nsec -= 1000000000L;
        ++Next.tv_sec;
      }
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Next, nullptr) == EINTR) {
      }
    }
    const std::string Line = LineOf(UKespBlueprintLibrary::ReadThermalAnySource());
    if (Line != Last) {
      std::printf("%s\n", Line.c_str());
      Last = Line;
    }
  }
  return 0;
}
