// SPDX-License-Identifier: Apache-2.0
// The sample governor as an app runs it on the sources (kesp_sources_read()
// with the default flags: the driver, else the platform), a reading every
// 10 ms for a given time, on the clock of a replay at SPEED: writes each
// change of its rate, as "MILLISECONDS RATE" lines from its start, to a
// file, for compare_governor_times.py to set a driver replay's beside a
// platform replay's.
// Usage: kesp_governor_times SECONDS SPEED OUT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frame_governor.h"
#include "kesp_read.h"

namespace {

struct Change {
  long long ms;
  int rate;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::puts(
        "usage: kesp_governor_times SECONDS SPEED OUT\n"
        "Runs the sample governor on the sources for SECONDS (1 to 3600), on the clock of a\n"
        "replay at SPEED (1 to 1000), and writes each change of its rate to OUT, as\n"
        "\"MILLISECONDS RATE\" lines.");
    return 0;
  }
  char* end = nullptr;
  char* speed_end = nullptr;
  const long seconds = argc == 4 ? std::strtol(argv[1], &end, 10) : 0;
  const long speed = argc == 4 ? std::strtol(argv[2], &speed_end, 10) : 0;
  if (argc != 4 || end == argv[1] || *end != '\0' || seconds < 1 || seconds > 3600 ||
      speed_end == argv[2] || *speed_end != '\0' || speed < 1 || speed > 1000) {
    (void)std::fprintf(stderr,
                       "kesp_governor_times: expected SECONDS (1 to 3600), SPEED (1 to 1000) and "
                       "OUT\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  kesp_sources sources{};
  if (kesp_sources_init(&sources, sizeof sources, KESP_SOURCES_DEFAULT, nullptr, 0) != 0) {
    (void)std::fprintf(stderr, "kesp_governor_times: kesp_sources_init failed\n");
    return 1;
  }
  FrameGovernor governor(speed);
  std::vector<Change> changes;
  const auto stop = start + std::chrono::seconds(seconds);
  for (auto now = start; now < stop; now = std::chrono::steady_clock::now()) {
    kesp_reading reading{};
    (void)kesp_sources_read(&sources, &reading, sizeof reading);
    const int rate = governor.update(reading);
    if (changes.empty() || changes.back().rate != rate) {
      changes.push_back(
          {std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count(), rate});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kesp_sources_close(&sources);
  std::ofstream out(argv[3]);
  for (const Change& change : changes) {
    out << change.ms << " " << change.rate << "\n";
  }
  out.close();
  if (!out) {
    (void)std::fprintf(stderr, "kesp_governor_times: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
