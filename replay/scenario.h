// A thermal scenario: what the driver's two entries hold over time, made
// from a recording of kesp-probe's (its CSV with --raw, or its JSON trace)
// or from a file written by hand in the same CSV (recording_reader.h).
#ifndef KESP_REPLAY_SCENARIO_H
#define KESP_REPLAY_SCENARIO_H

#include <cstdint>
#include <string>
#include <vector>

#include "recording_reader.h"
#include "simulated_device.h"

namespace kesp_replay {

// The entries from one moment on, until the next step.
struct ScenarioStep {
  std::int64_t time_ns = 0;  // since the scenario's start
  kesp_simulated_device::Entry sensor;
  kesp_simulated_device::Entry limit;
};

// Steps in time order, at least one.
using Scenario = std::vector<ScenarioStep>;

// The entries a recording's samples stand for: a reading as the driver
// writes it, a text as it stands, and a missing or unopenable entry as such.
Scenario scenario_of(const kesp_recording::Recording& recording);

// Reads the recording at `path`. Throws kesp_recording::RecordingError.
Scenario read_scenario(const std::string& path);

}  // namespace kesp_replay

#endif  // KESP_REPLAY_SCENARIO_H
