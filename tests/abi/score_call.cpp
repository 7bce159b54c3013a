// SPDX-License-Identifier: Apache-2.0
#include "score_call.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <sstream>
#include <string>

#include "descriptors.h"
#include "kesp.h"

namespace kesp_tests {

std::string run_failure(const kesp_simulated_device::DeviceRun& run) {
  if (!run.confined) {
    return run.problem;
  }
  if (run.signal != 0) {
    return "the confined process was killed by signal " + std::to_string(run.signal);
  }
  if (run.exit_code != 0) {
    return "the confined process exited with " + std::to_string(run.exit_code) + ": " + run.output;
  }
  return {};
}

ScoreCall call_once(const kesp_simulated_device::SimulatedDevice& device) {
  const kesp_simulated_device::DeviceRun run =
      kesp_simulated_device::run_on_device(device.path(), [] {
        const int before = kesp_tests::open_descriptor_count();
        // No call the library makes sets errno to this, so any change shows.
        constexpr int kSentinel = 12345;
        errno = kSentinel;
        const std::int32_t score = kesp_score();
        const int errno_after = errno;
        const int after = kesp_tests::open_descriptor_count();
        return std::to_string(score) + " " + std::to_string(after - before) + " " +
               std::to_string(errno_after == kSentinel ? 1 : 0);
      });
  ScoreCall call;
  call.problem = run_failure(run);
  if (!call.problem.empty()) {
    return call;
  }
  std::istringstream fields(run.output);
  int errno_kept = 0;
  fields >> call.score >> call.descriptors_left_open >> errno_kept;
  call.errno_kept = errno_kept == 1;
  call.ran = !fields.fail();
  if (!call.ran) {
    call.problem = "unreadable result from the confined process: " + run.output;
  }
  call.error_output = run.error_output;
  return call;
}

void expect_quiet_score(const std::string& sensor, const std::string& limit, int score) {
  const kesp_simulated_device::SimulatedDevice device(kesp_simulated_device::file(sensor),
                                                      kesp_simulated_device::file(limit));
  const ScoreCall call = call_once(device);
  ASSERT_TRUE(call.ran) << call.problem;
  EXPECT_EQ(call.score, score);
  EXPECT_EQ(call.error_output, "");
  EXPECT_EQ(call.descriptors_left_open, 0);
  EXPECT_TRUE(call.errno_kept);
}

}  // namespace kesp_tests
