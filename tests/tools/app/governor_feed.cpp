// SPDX-License-Identifier: Apache-2.0
// The samples' governor policy on readings of one's own, by two of the
// places that follow it: the governor of docs/reading.md, its block of C
// as the page has it (its levels as the policy's rates), or the test app's
// FrameGovernor. Readings come from standard input, one a line, "time_ns
// status temperature limit score" (governor_readings.py writes them); it
// prints each change of rate, "60; 50 at 13000ms; ...", as the Unreal and
// Unity samples' checks print theirs.
// Usage: kesp_governor_feed docs|app
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "frame_governor.h"
#include "governor_policy.h"
#include "kesp_read.h"

namespace {
#include "governor_from_docs.inc"

[[maybe_unused]] const auto kFrameCall = &governor_level;

constexpr int kRates[] = KESP_GOVERNOR_RATES;
}  // namespace

int main(int argc, char** argv) {
  const bool docs = argc == 2 && std::strcmp(argv[1], "docs") == 0;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::puts(
        "usage: kesp_governor_feed docs|app\n"
        "Feeds readings (\"time_ns status temperature limit score\" lines) from standard input to\n"
        "the governor of docs/reading.md or the test app's, and prints each change of its rate.");
    return 0;
  }
  if (argc != 2 || (!docs && std::strcmp(argv[1], "app") != 0)) {
    (void)std::fprintf(stderr, "kesp_governor_feed: expected docs or app (see --help)\n");
    return 2;
  }
  governor from_docs{};
  governor_init(&from_docs);
  FrameGovernor app;
  int rate = docs ? kRates[from_docs.level] : app.rate();
  std::string changes = std::to_string(rate);
  long long time = 0;
  int status = 0;
  int temperature = 0;
  int limit = 0;
  int score = 0;
  while (std::cin >> time >> status >> temperature >> limit >> score) {
    kesp_reading reading{};
    reading.size = sizeof reading;
    reading.status = status;
    reading.temperature = temperature;
    reading.limit = limit;
    reading.headroom = status == KESP_STATUS_READING ? limit - temperature : 0;
    reading.score = score;
    reading.time_ns = time;
    reading.platform_status = KESP_PLATFORM_STATUS_NONE;
    const int now = docs ? kRates[governor_update(&from_docs, &reading)] : app.update(reading);
    if (now != rate) {
      rate = now;
      changes += "; " + std::to_string(now) + " at " + std::to_string(time / 1000000) + "ms";
    }
  }
  std::printf("%s\n", changes.c_str());
  return 0;
}
