// SPDX-License-Identifier: Apache-2.0
// The sample governor as an app runs it on the sources (kesp_sources_read()
// with the default flags: the driver, else the platform), a reading every
// 10 ms for a given time: writes each change of its rate, as
// "MILLISECONDS RATE" lines from its start, to a file, for
// compare_governor_times.py to set a driver replay's beside a platform
// replay's.
// Usage: kesp_governor_times SECONDS OUT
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
        "usage: kesp_governor_times SECONDS OUT\n"
        "Runs the sample governor on the sources for SECONDS (1 to 3600) and writes\n"
        "each change of its rate to OUT, as \"MILLISECONDS RATE\" lines.");
    return 0;
  }
  char* end = nullptr;
  const long seconds = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
  if (argc != 3 || end == argv[1] || *end != '\0' || seconds < 1 || seconds > 3600) {
    (void)std::fprintf(stderr, "kesp_governor_times: expected SECONDS (1 to 3600) and OUT\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  kesp_sources sources{};
  if (kesp_sources_init(&sources, sizeof sources, KESP_SOURCES_DEFAULT, nullptr, 0) != 0) {
    (void)std::fprintf(stderr, "kesp_governor_times: kesp_sources_init failed\n");
    return 1;
  }
  FrameGovernor governor;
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
  std::ofstream out(argv[2]);
  for (const Change& change : changes) {
    out << change.ms << " " << change.rate << "\n";
  }
  out.close();
  if (!out) {
    (void)std::fprintf(stderr, "kesp_governor_times: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
