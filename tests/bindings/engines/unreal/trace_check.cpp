// SPDX-License-Identifier: Apache-2.0
// trace_check PERIOD_MS COUNT: ticks a watcher that reads the driver at
// every tick and traces each reading (Trace Readings, which calls the
// plugin's Trace Thermal Reading without a trend), COUNT times, PERIOD_MS
// apart, built with the engine stand-in; then prints how many
// were written, and the CSV profiler's stats against the last reading:
// "written N" and "Score Status Source Temperature Headroom SecondsLeft"
// twice, as the stats hold them and as the reading gives them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "KespTrace.h"
#include "KespWatcher.h"
#include "ProfilingDebugging/CsvProfiler.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: trace_check PERIOD_MS COUNT\n", stderr);
    return 2;
  }
  const long Period = std::atol(argv[1]);
  const long Count = std::atol(argv[2]);
  long Written = 0;
  UKespWatcher* Watcher = UKespWatcher::CreateThermalWatcher(nullptr, 0.001f, 0);
  Watcher->TraceReadings = true;
  for (long i = 0; i < Count; ++i) {
    Watcher->Tick(1);
    if (Watcher->GetTraceStatus() == EKespTraceStatus::Written) {
      ++Written;
    }
    (void)::usleep(static_cast<useconds_t>(Period * 1000));
  }
  std::printf("written %ld\n", Written);
  // The replay holds its last row: a reading now is the last one traced.
  const FKespReading Reading = UKespBlueprintLibrary::ReadThermal();
  auto& Stats = FStandInCsvStats::Latest();
  std::printf("%g %g %g %g %g %g\n", Stats["Kesp/Score"], Stats["Kesp/Status"],
              Stats["Kesp/Source"], Stats["Kesp/Temperature"], Stats["Kesp/Headroom"],
              Stats["Kesp/SecondsLeft"]);
  std::printf("%d %d %d %d %d -1\n", Reading.Score, static_cast<int>(Reading.Status),
              static_cast<int>(Reading.Source), Reading.Temperature, Reading.Headroom);
  return 0;
}
