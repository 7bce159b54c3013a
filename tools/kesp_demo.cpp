// kesp-demo: libkesp.so on a simulated device. A stand-in thermal driver
// reports a CPU warming from well below its 85 °C limit to well above it;
// each step shows the two readings, the headroom and the score the library
// returns. Then the sensor entry disappears, to show what a failure looks
// like to the caller. With --trace FILE the sweep is also written as
// kesp-probe writes a recording, one step a second of simulated time, for
// scripts/plot and trace viewers.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "confined_run.h"
#include "device_root.h"
#include "kesp.h"
#include "kesp_core/entry_paths.h"
#include "trace_recording.h"

namespace {

constexpr long long kLimit = 85000;  // millidegrees Celsius
constexpr long long kFirstTemperature = 55000;
constexpr long long kLastTemperature = 95000;
constexpr long long kStep = 2000;
constexpr long long kMicrosecondsPerStep = 1000000;

// Prints the table and returns each step's temperature and score to the
// caller outside the simulated device.
std::string heating_sweep() {
  std::printf("%5s  %11s  %7s  %8s  %5s\n", "step", "temperature", "limit", "headroom", "score");
  std::string steps;
  int step = 1;
  for (long long temperature = kFirstTemperature; temperature <= kLastTemperature;
       temperature += kStep, ++step) {
    kesp_standin::place_readings(kesp_standin::kConfinedRoot, temperature, kLimit);
    const std::int32_t score = kesp_score();
    std::printf("%5d  %11lld  %7lld  %8lld  %5d\n", step, temperature, kLimit, kLimit - temperature,
                static_cast<int>(score));
    steps += std::to_string(temperature) + " " + std::to_string(score) + "\n";
  }
  return steps;
}

bool write_sweep_trace(kesp_tools::TraceFile* trace, const std::string& steps) {
  std::istringstream each(steps);
  kesp_tools::Sample sample;
  sample.limit = static_cast<std::int32_t>(kLimit);
  std::int32_t temperature = 0;
  while (each >> temperature >> sample.score) {
    sample.temperature = temperature;
    if (!kesp_tools::write_trace_sample(trace, sample)) {
      return false;
    }
    sample.time_us += kMicrosecondsPerStep;
  }
  return kesp_tools::close_trace(trace);
}

int trace_error(const char* path, const char* problem, int status) {
  (void)std::fprintf(stderr, "kesp-demo: cannot write the trace %s: %s\n", path, problem);
  return status;
}

std::string missing_sensor() {
  kesp_standin::place(kesp_standin::kConfinedRoot, kesp_standin::kSensorEntry,
                      kesp_standin::missing());
  return std::to_string(kesp_score());
}

bool report_problem(const kesp_standin::ConfinedRun& run) {
  if (run.confined && run.exit_code == 0) {
    return false;
  }
  (void)std::fprintf(
      stderr, "kesp-demo: %s\n",
      run.confined ? ("the simulated device failed: " + run.output).c_str() : run.problem.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!kesp_tools::open_standard_descriptors()) {
    return kesp_tools::kExitUnusable;
  }
  const bool traced = argc == 3 && std::strcmp(argv[1], "--trace") == 0;
  if (argc != 1 && !traced) {
    (void)std::fprintf(stderr, "usage: kesp-demo [--trace FILE]\n");
    return kesp_tools::kExitUnusable;
  }
  // The destination is checked before the sweep, which would be lost.
  kesp_tools::TraceFile trace;
  const char* problem = traced ? kesp_tools::open_trace(argv[2], "kesp-demo", &trace) : nullptr;
  if (problem != nullptr) {
    return trace_error(argv[2], problem, kesp_tools::kExitUnusable);
  }
  std::printf(
      "libkesp.so on a simulated device: readings in millidegrees Celsius, headroom = limit - "
      "temperature,\nscore from -2 (well above the limit) to 9 (far below it).\n\n");
  const kesp_standin::DeviceRoot device(kFirstTemperature, kLimit);
  const kesp_standin::ConfinedRun sweep = kesp_standin::run_confined(device.path(), heating_sweep);
  if (report_problem(sweep)) {
    kesp_tools::discard_trace(&trace);
    return kesp_tools::kExitFailed;
  }
  if (traced && !write_sweep_trace(&trace, sweep.output)) {
    return trace_error(argv[2], std::strerror(errno), kesp_tools::kExitFailed);
  }
  const kesp_standin::ConfinedRun failure =
      kesp_standin::run_confined(device.path(), missing_sensor);
  if (report_problem(failure)) {
    return kesp_tools::kExitFailed;
  }
  std::printf("\nThe sensor entry %s is removed:\n", kesp::kSensorPath);
  std::printf("  score: %s (every failure returns 0)\n", failure.output.c_str());
  std::printf("  standard error: %s", failure.error_output.c_str());
  return 0;
}
