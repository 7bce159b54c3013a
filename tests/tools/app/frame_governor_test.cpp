// SPDX-License-Identifier: Apache-2.0
// An app's thermal logic tested as an app would test it: a GoogleTest
// binary that calls kesp_read() as the app does, run on a replay under
// kesp-simulate (through kesp_add_simulated_test, as an app's CMake does):
//   FrameGovernorOnReplay.*      scenarios/throttle-recover.csv at --speed 20,
//                                its 140 s in 7 s
//   FrameGovernorOnSensorLoss.*  scenarios/sensor-loss.csv at --speed 20, its
//                                90 s in 4.5 s
// The governor runs on the replay's clock, told its speed by KESP_APP_SPEED.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "frame_governor.h"
#include "governor_policy.h"
#include "kesp_read.h"

namespace {

struct Sample {
  int rate;
  bool reading;  // whether the library gave a reading
};

// The replay's speed, which the test's CMake sets.
std::int64_t replay_speed() {
  const char* speed = std::getenv("KESP_APP_SPEED");
  const long value = speed != nullptr ? std::strtol(speed, nullptr, 10) : 0;
  return value > 0 ? value : 1;
}

// The governor's rate on a reading every 10 ms for `duration`.
std::vector<Sample> govern_for(std::chrono::milliseconds duration) {
  FrameGovernor governor(replay_speed());
  std::vector<Sample> samples;
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    kesp_reading reading{};
    kesp_read(&reading, sizeof reading);
    samples.push_back({governor.update(reading), reading.status == KESP_STATUS_READING});
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return samples;
}

TEST(FrameGovernorOnReplay, ThrottlesPastTheLimitAndRecoversOnceCool) {
  std::vector<int> rates;  // each rate the governor chose, in turn
  for (const Sample& sample : govern_for(std::chrono::seconds(8))) {
    if (rates.empty() || rates.back() != sample.rate) {
      rates.push_back(sample.rate);
    }
  }
  constexpr int kRates[] = KESP_GOVERNOR_RATES;  // lowest first
  constexpr int kHighest = kRates[KESP_GOVERNOR_LEVELS - 1];
  ASSERT_FALSE(rates.empty());
  EXPECT_EQ(rates.front(), kHighest) << "a cool start runs at full rate";
  EXPECT_NE(std::find(rates.begin(), rates.end(), kRates[0]), rates.end())
      << "past the limit the rate drops to the lowest";
  EXPECT_EQ(rates.back(), kHighest) << "cool again, the rate is back to full";
  // Two bursts, each down and back up a step at a time: the governor does
  // not flap on the way.
  EXPECT_LE(rates.size(), 1U + 2 * 2 * (KESP_GOVERNOR_LEVELS - 1));
}

// The scenario's CPU stays far below its limit (its slow rises may bring
// the limit within the policy's far lead) while first the sensor's entry
// goes for 20 s, then the limit's refuses to open for 10 s: without a
// reading the governor keeps the rate it had, and never goes below the
// level the lead asks for.
TEST(FrameGovernorOnSensorLoss, KeepsItsRateWithoutAReading) {
  const std::vector<Sample> samples = govern_for(std::chrono::milliseconds(4700));
  const auto without = std::count_if(samples.begin(), samples.end(),
                                     [](const Sample& sample) { return !sample.reading; });
  EXPECT_GT(without, samples.size() / 5) << "the replay takes the readings away for a third";
  ASSERT_FALSE(samples.empty());
  EXPECT_TRUE(samples.back().reading) << "the readings are back at the end";
  constexpr int kRates[] = KESP_GOVERNOR_RATES;  // lowest first
  for (std::size_t at = 0; at < samples.size(); ++at) {
    ASSERT_GE(samples[at].rate, kRates[KESP_GOVERNOR_LEVELS - 2]) << "far below the limit";
    if (!samples[at].reading && at > 0) {
      ASSERT_EQ(samples[at].rate, samples[at - 1].rate) << "a lost reading throttles nothing";
    }
  }
}

}  // namespace
