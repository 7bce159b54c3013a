// SPDX-License-Identifier: Apache-2.0
// An app's thermal tests, each run on the simulated device its CMake file
// sets up: 75 °C against an 85 °C limit.
#include <gtest/gtest.h>
#include <kesp.h>

TEST(Thermal, ScoreIsFiveTenDegreesBelowTheLimit) { EXPECT_EQ(kesp_score(), 5); }

TEST(Thermal, ScoreStaysWhileTheEntriesStay) {
  for (int call = 0; call < 100; ++call) {
    ASSERT_EQ(kesp_score(), 5) << "call " << call;
  }
}
