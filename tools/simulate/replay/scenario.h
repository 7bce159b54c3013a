// SPDX-License-Identifier: Apache-2.0
// A thermal scenario: what the driver's two entries hold over time, read
// from a recording of kesp-probe's (its CSV with --raw, or its JSON trace)
// or from a file written by hand in the same CSV (recording_reader.h).
#ifndef KESP_REPLAY_SCENARIO_H
#define KESP_REPLAY_SCENARIO_H

#include <string>

#include "recording_reader.h"
#include "simulated_device.h"

namespace kesp_replay {

// The entries from one moment on, until the next step: a recording's
// sample, kept as it was read (about a hundred bytes), its entries made
// when they are put in place.
using ScenarioStep = kesp_recording::RecordedSample;

// Steps in time order, at least one.
using Scenario = kesp_recording::Recording;

// The entries a step's readings stand for: a reading as the driver writes
// it, a text as it stands, and a missing or unopenable entry as such.
kesp_simulated_device::Entry sensor_entry(const ScenarioStep& step);
kesp_simulated_device::Entry limit_entry(const ScenarioStep& step);

// What the platform answers at a step (platform_files.h): the recorded
// headroom as the stand-in reads it, the float the platform would answer
// ("0.85"), or "nan" where the step has none; and the recorded status, or 0
// (NONE) where it has none.
struct PlatformAnswer {
  std::string headroom;
  int status = 0;
  bool operator==(const PlatformAnswer& other) const {
    return headroom == other.headroom && status == other.status;
  }
};
PlatformAnswer platform_answer(const ScenarioStep& step);

// Whether any step holds the platform's headroom or status: a scenario
// that then plays the platform.
bool has_platform(const Scenario& scenario);

// Reads the recording at `path`. Throws kesp_recording::RecordingError.
Scenario read_scenario(const std::string& path);

}  // namespace kesp_replay

#endif  // KESP_REPLAY_SCENARIO_H
