// SPDX-License-Identifier: Apache-2.0
// Calls of the shipped libkesp.so on the simulated device.
#ifndef KESP_TESTS_SCORE_CALL_H
#define KESP_TESTS_SCORE_CALL_H

#include <cstdint>
#include <string>

#include "device_run.h"
#include "simulated_device.h"

namespace kesp_tests {

struct ScoreCall {
  bool ran = false;
  std::string problem;  // why the call could not be made, when it was not
  std::int32_t score = 0;
  int descriptors_left_open = 0;  // after the call, beyond those before it
  bool errno_kept = false;        // errno after the call is what it was before
  std::string error_output;       // everything the call wrote to standard error
};

// One kesp_score() call in a process confined to `device`.
ScoreCall call_once(const kesp_simulated_device::SimulatedDevice& device);

// Expects kesp_score() to return `score` on a device whose entries hold
// `sensor` and `limit`, writing nothing, leaving no descriptor open and
// errno as it was.
void expect_quiet_score(const std::string& sensor, const std::string& limit, int score);

// The simulated device's verdict on a confined run, as a message for a failed
// assertion: empty when the run was confined and its body returned normally.
std::string run_failure(const kesp_simulated_device::DeviceRun& run);

}  // namespace kesp_tests

#endif  // KESP_TESTS_SCORE_CALL_H
