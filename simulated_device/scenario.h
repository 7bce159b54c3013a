// A thermal scenario: what the driver's two entries hold over time, read
// from a recording of kesp-probe's (its CSV with --raw, or its JSON trace)
// or from a file written by hand in the same CSV.
#ifndef KESP_SIMULATED_DEVICE_SCENARIO_H
#define KESP_SIMULATED_DEVICE_SCENARIO_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulated_device.h"

namespace kesp_simulated_device {

// The entries from one moment on, until the next step.
struct ScenarioStep {
  std::int64_t time_ns = 0;  // since the scenario's start
  Entry sensor;
  Entry limit;
};

// Steps in time order, at least one.
using Scenario = std::vector<ScenarioStep>;

// A file that is no scenario; what() is one line, "FILE:LINE: why".
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the file at `path`. Throws ScenarioError.
Scenario read_scenario(const std::string& path);

// Reads `text`, named `name` in the errors. Throws ScenarioError.
Scenario parse_scenario(const std::string& text, const std::string& name);

}  // namespace kesp_simulated_device

#endif  // KESP_SIMULATED_DEVICE_SCENARIO_H
