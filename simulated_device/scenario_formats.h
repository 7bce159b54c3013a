// The two formats a scenario is read from, and what they share: both are
// kesp-probe's recordings, so a reading turns into an entry the same way.
#ifndef KESP_SIMULATED_DEVICE_SCENARIO_FORMATS_H
#define KESP_SIMULATED_DEVICE_SCENARIO_FORMATS_H

#include <cstdint>
#include <string>

#include "scenario.h"

namespace kesp_simulated_device {

// Where in a file a problem is, for its one line of error.
struct Place {
  const std::string& name;
  int line;
};

[[noreturn]] void refuse(const Place& place, const std::string& why);

// A time in milliseconds as the probe prints it, "1250" or "1250.125",
// in nanoseconds; refused when it is not such a number.
std::int64_t milliseconds_to_ns(const std::string& text, const Place& place);

// The entry that holds `reading` as the driver writes it.
Entry sensor_entry(std::int64_t reading);
Entry limit_entry(std::int64_t reading);

// Adds `step`, refused when it comes before the step before it.
void add_step(Scenario* scenario, ScenarioStep step, const Place& place);

// kesp-probe's CSV, the text from its header on.
Scenario parse_csv_scenario(const std::string& text, const std::string& name);

// kesp-probe's JSON trace, also one cut off after any event.
Scenario parse_trace_scenario(const std::string& text, const std::string& name);

}  // namespace kesp_simulated_device

#endif  // KESP_SIMULATED_DEVICE_SCENARIO_FORMATS_H
