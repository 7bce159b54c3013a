// kesp-demo: libkesp.so on a simulated device. A stand-in thermal driver
// reports a CPU warming from well below its 85 °C limit to well above it;
// each step shows the two readings, the headroom and the score the library
// returns. Then the sensor entry disappears, to show what a failure looks
// like to the caller.
#include <cstdint>
#include <cstdio>
#include <string>

#include "confined_run.h"
#include "device_root.h"
#include "kesp.h"

namespace {

constexpr long long kLimit = 85000;  // millidegrees Celsius
constexpr long long kFirstTemperature = 55000;
constexpr long long kLastTemperature = 95000;
constexpr long long kStep = 2000;

std::string heating_sweep() {
  std::printf("%5s  %11s  %7s  %8s  %5s\n", "step", "temperature", "limit", "headroom", "score");
  int step = 1;
  for (long long temperature = kFirstTemperature; temperature <= kLastTemperature;
       temperature += kStep, ++step) {
    kesp_standin::place_readings(kesp_standin::kConfinedRoot, temperature, kLimit);
    const std::int32_t score = kesp_score();
    std::printf("%5d  %11lld  %7lld  %8lld  %5d\n", step, temperature, kLimit, kLimit - temperature,
                static_cast<int>(score));
  }
  return {};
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

int main() {
  std::printf(
      "libkesp.so on a simulated device: readings in millidegrees Celsius, headroom = limit - "
      "temperature,\nscore from -2 (well above the limit) to 9 (far below it).\n\n");
  const kesp_standin::DeviceRoot device(kFirstTemperature, kLimit);
  const kesp_standin::ConfinedRun sweep = kesp_standin::run_confined(device.path(), heating_sweep);
  if (report_problem(sweep)) {
    return 1;
  }
  const kesp_standin::ConfinedRun failure =
      kesp_standin::run_confined(device.path(), missing_sensor);
  if (report_problem(failure)) {
    return 1;
  }
  std::printf("\nThe sensor entry /proc/qeltz/qeltscpu is removed:\n");
  std::printf("  score: %s (every failure returns 0)\n", failure.output.c_str());
  std::printf("  standard error: %s", failure.error_output.c_str());
  return 0;
}
