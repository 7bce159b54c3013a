// Headroom to score, through the shipped library: every band edge, the
// truncation toward zero, both clamps, the folded top bucket and headrooms
// far beyond what a 32-bit product serves.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "device_run.h"
#include "kesp.h"
#include "score_call.h"
#include "simulated_device.h"

namespace {

using kesp_simulated_device::SimulatedDevice;

constexpr long long kMax = std::numeric_limits<std::int32_t>::max();

// The documented bands, by headroom (limit minus temperature), written out
// as a table rather than as the library's arithmetic.
struct Band {
  int score;
  long long lowest;
  long long highest;
};
const std::vector<Band>& bands() {
  static const std::vector<Band> table = {
      {-2, -kMax, -2004}, {-1, -2003, -4},   {0, -3, 1999},     {1, 2000, 3999},
      {2, 4000, 5999},    {3, 6000, 7999},   {4, 8000, 9999},   {5, 10000, 11999},
      {6, 12000, 13999},  {7, 14000, 15999}, {8, 16000, 17999}, {9, 18000, kMax},
  };
  return table;
}

int expected_score(long long headroom) {
  for (const Band& band : bands()) {
    if (headroom >= band.lowest && headroom <= band.highest) {
      return band.score;
    }
  }
  ADD_FAILURE() << "no band holds headroom " << headroom;
  return -100;
}

struct Readings {
  long long temperature;
  long long limit;
};

// Each headroom twice: once against a realistic limit where the readings
// allow it, once with the smaller reading at 0.
void add_headroom(std::vector<Readings>& cases, long long headroom) {
  constexpr long long kTypicalLimit = 85000;
  if (kTypicalLimit - headroom >= 0 && kTypicalLimit - headroom <= kMax) {
    cases.push_back({kTypicalLimit - headroom, kTypicalLimit});
  }
  cases.push_back(headroom >= 0 ? Readings{0, headroom} : Readings{-headroom, 0});
}

std::vector<Readings> boundary_cases() {
  std::vector<Readings> cases;
  for (const Band& band : bands()) {
    for (long long headroom : {band.lowest - 1, band.lowest, band.lowest + 1, band.highest - 1,
                               band.highest, band.highest + 1}) {
      if (headroom >= -kMax && headroom <= kMax) {
        add_headroom(cases, headroom);
      }
    }
  }
  // Headroom 20000 scales to exactly the upper clamp, the one way into the
  // bucket past the table's end; around it, and where the 32-bit product of
  // headroom and multiplier would stop fitting.
  for (long long headroom : {19999LL, 20000LL, 20001LL, 20004LL, -4000LL, -4003LL, -4004LL, -4005LL,
                             8589934LL, 8589935LL, -8589934LL, -8589935LL}) {
    add_headroom(cases, headroom);
  }
  cases.push_back({2004, 0});
  cases.push_back({2003, 0});
  cases.push_back({kMax, kMax});
  cases.push_back({0, 0});
  return cases;
}

TEST(HeadroomMapping, EveryBandEdgeGivesTheBandsScore) {
  const std::vector<Readings> cases = boundary_cases();
  const SimulatedDevice device(0, 0);
  // One confined process runs every case, rewriting the entries between
  // calls as the driver would.
  const kesp_simulated_device::DeviceRun run =
      kesp_simulated_device::run_on_device(device.path(), [&cases] {
        std::ostringstream scores;
        for (const Readings& reading : cases) {
          kesp_simulated_device::place_readings(kesp_simulated_device::kDeviceRoot,
                                                reading.temperature, reading.limit);
          scores << kesp_score() << ' ';
        }
        return scores.str();
      });
  ASSERT_EQ(kesp_tests::run_failure(run), "");
  EXPECT_EQ(run.error_output, "");

  std::istringstream scores(run.output);
  for (const Readings& reading : cases) {
    int score = 0;
    ASSERT_TRUE(scores >> score) << "too few scores in: " << run.output;
    const long long headroom = reading.limit - reading.temperature;
    EXPECT_EQ(score, expected_score(headroom))
        << "temperature " << reading.temperature << ", limit " << reading.limit << ", headroom "
        << headroom;
  }
}

}  // namespace
