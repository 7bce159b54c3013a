// An app's thermal logic tested as an app would test it: a GoogleTest
// binary that calls kesp_score() as the app does, run under
//   kesp-simulate --replay scenarios/throttle-recover.csv --speed 20 -- ...
// so that the 140 s of the scenario pass in 7 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "frame_governor.h"
#include "kesp.h"

namespace {

TEST(FrameGovernorOnReplay, ThrottlesPastTheLimitAndRecoversOnceCool) {
  FrameGovernor governor;
  std::vector<int> rates;  // each rate the governor chose, in turn
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (std::chrono::steady_clock::now() < end) {
    const int rate = governor.update(kesp_score());
    if (rates.empty() || rates.back() != rate) {
      rates.push_back(rate);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(rates.empty());
  EXPECT_EQ(rates.front(), 60) << "a cool start runs at full rate";
  EXPECT_NE(std::find(rates.begin(), rates.end(), 30), rates.end())
      << "past the limit the rate drops to 30";
  EXPECT_EQ(rates.back(), 60) << "cool again, the rate is back to full";
  // Two bursts, each down and back up through 45: the governor does not
  // flap on the way.
  EXPECT_LE(rates.size(), 9U);
}

}  // namespace
