// The trend through libkesp_read.so's C interface: the state's life and
// the arguments it refuses, what a sample without a reading does, and how
// the estimate follows the limit and the temperature.
#include <gtest/gtest.h>
#include <kesp_read.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "synthetic.h"

namespace {

using kesp::testing::kNsPerSecond;
using kesp::testing::Noise;
using kesp::testing::units;

constexpr std::int64_t kInterval = kNsPerSecond / 10;

// A trend fed `samples` readings of a 1-degree-a-second ramp with noise,
// from `start` degrees, at 10 Hz from time 0; returns the last status.
std::int32_t feed_ramp(kesp_trend* trend, int samples, double start, double limit) {
  Noise noise(42);
  std::int32_t status = KESP_TREND_INVALID;
  for (int i = 0; i < samples; ++i) {
    const double seconds = 0.1 * i;
    status = kesp_trend_add(trend, units(start + seconds + noise.next(0.5)), units(limit),
                            (i + 1) * kInterval);
  }
  return status;
}

// The same estimate from the same samples, to the last bit of the state.
void expect_same(const kesp_trend& a, const kesp_trend& b) {
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.rate, b.rate);
  EXPECT_EQ(a.seconds_left, b.seconds_left);
  EXPECT_EQ(std::memcmp(a.state, b.state, sizeof a.state), 0);
}

TEST(Trend, InitTakesOnlyASizeWithinItsBounds) {
  EXPECT_EQ(kesp_trend_init(nullptr, sizeof(kesp_trend)), KESP_TREND_INVALID);
  // Room for the largest size taken, and bytes past it that no call may reach.
  std::vector<std::uint64_t> room((KESP_STRUCT_SIZE_MAX + 64) / sizeof(std::uint64_t));
  auto* const bytes = reinterpret_cast<unsigned char*>(room.data());
  const std::size_t room_size = room.size() * sizeof room[0];
  auto* const trend = reinterpret_cast<kesp_trend*>(bytes);
  const std::size_t refused[] = {0, KESP_TREND_SIZE_V1 - 1, KESP_STRUCT_SIZE_MAX + 1,
                                 std::size_t{UINT32_MAX} + 1, SIZE_MAX};
  for (const std::size_t size : refused) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::memset(bytes, 0xa5, room_size);
    EXPECT_EQ(kesp_trend_init(trend, size), KESP_TREND_INVALID);
    EXPECT_EQ(std::count(bytes, bytes + room_size, 0xa5), static_cast<std::ptrdiff_t>(room_size))
        << "a refused init wrote";
    EXPECT_EQ(kesp_trend_add(trend, 50000, 85000, kInterval), KESP_TREND_INVALID)
        << "a refused init made a trend";
  }
  for (const std::size_t size :
       {std::size_t{sizeof(kesp_trend)}, std::size_t{KESP_STRUCT_SIZE_MAX}}) {
    SCOPED_TRACE("size " + std::to_string(size));
    std::memset(bytes, 0xa5, room_size);
    EXPECT_EQ(kesp_trend_init(trend, size), KESP_TREND_TOO_FEW);
    EXPECT_EQ(trend->size, size);
    EXPECT_EQ(trend->status, KESP_TREND_TOO_FEW);
    EXPECT_EQ(trend->rate, 0.0);
    EXPECT_TRUE(std::isinf(trend->seconds_left));
    EXPECT_EQ(kesp_trend_add(trend, 50000, 85000, kInterval), KESP_TREND_TOO_FEW);
  }
}

TEST(Trend, AStateNeverInitialisedIsRefusedAndLeftAlone) {
  kesp_trend zeroed{};
  EXPECT_EQ(kesp_trend_add(&zeroed, 50000, 85000, kInterval), KESP_TREND_INVALID);
  EXPECT_EQ(zeroed.status, 0);
  EXPECT_EQ(kesp_trend_add(nullptr, 50000, 85000, kInterval), KESP_TREND_INVALID);
  EXPECT_EQ(kesp_trend_add_reading(nullptr, nullptr), KESP_TREND_INVALID);
}

TEST(Trend, SaysTooFewUntilItHasSamplesOverASecond) {
  kesp_trend trend;
  kesp_trend_init(&trend, sizeof trend);
  EXPECT_EQ(feed_ramp(&trend, 10, 40.0, 85.0), KESP_TREND_TOO_FEW);  // 0.9 s
  EXPECT_NE(feed_ramp(&trend, 1, 41.0, 85.0), KESP_TREND_TOO_FEW) << "the time order is kept";
}

TEST(Trend, ASampleWithoutAReadingIsReportedAndNotTaken) {
  kesp_trend with_gaps;
  kesp_trend plain;
  kesp_trend_init(&with_gaps, sizeof with_gaps);
  kesp_trend_init(&plain, sizeof plain);
  feed_ramp(&with_gaps, 100, 40.0, 85.0);
  feed_ramp(&plain, 100, 40.0, 85.0);
  const std::int64_t later = 101 * kInterval;
  EXPECT_EQ(kesp_trend_add(&with_gaps, -1, 85000, later), KESP_TREND_NO_READING);
  EXPECT_EQ(with_gaps.rate, 0.0);
  EXPECT_TRUE(std::isinf(with_gaps.seconds_left));
  EXPECT_EQ(kesp_trend_add(&with_gaps, 50000, -5, later), KESP_TREND_NO_READING);
  kesp_reading missing{};
  missing.status = KESP_STATUS_MISSING;
  missing.time_ns = later;
  EXPECT_EQ(kesp_trend_add_reading(&with_gaps, &missing), KESP_TREND_NO_READING);
  // The gaps left the fits as they were: the next sample gives the same
  // estimate on both, to the last bit.
  kesp_reading next{};
  next.status = KESP_STATUS_READING;
  next.temperature = 50100;
  next.limit = 85000;
  next.time_ns = later;
  EXPECT_EQ(kesp_trend_add_reading(&with_gaps, &next), KESP_TREND_RISING);
  EXPECT_EQ(kesp_trend_add(&plain, 50100, 85000, later), KESP_TREND_RISING);
  expect_same(with_gaps, plain);
}

TEST(Trend, ATimeNotAfterThePreviousSampleIsRefusedAndNothingWritten) {
  kesp_trend trend;
  kesp_trend_init(&trend, sizeof trend);
  feed_ramp(&trend, 50, 40.0, 85.0);  // last sample at 5 s
  kesp_trend before;
  std::memcpy(&before, &trend, sizeof trend);
  EXPECT_EQ(kesp_trend_add(&trend, 45000, 85000, 50 * kInterval), KESP_TREND_INVALID);
  EXPECT_EQ(kesp_trend_add(&trend, 45000, 85000, 10 * kInterval), KESP_TREND_INVALID);
  expect_same(before, trend);
}

TEST(Trend, ALimitThatDropsShortensTheEstimateAtOnce) {
  kesp_trend trend;
  kesp_trend_init(&trend, sizeof trend);
  ASSERT_EQ(feed_ramp(&trend, 100, 40.0, 85.0), KESP_TREND_RISING);  // at 49.9 degrees
  const double before = trend.seconds_left;
  EXPECT_NEAR(before, 35.0, 35.0 * 0.15);
  // The same temperature, the limit 10 degrees lower: 10 s less at once.
  ASSERT_EQ(kesp_trend_add(&trend, units(50.0), units(75.0), 101 * kInterval), KESP_TREND_RISING);
  EXPECT_NEAR(trend.seconds_left, before - 10.0, 1.5);
  // At or above the limit in force: rising, no seconds left.
  ASSERT_EQ(kesp_trend_add(&trend, units(50.1), units(45.0), 102 * kInterval), KESP_TREND_RISING);
  EXPECT_EQ(trend.seconds_left, 0.0);
  EXPECT_GT(trend.rate, 0.0);
}

TEST(Trend, FallingFlatAndNoisyTracesSaySo) {
  struct Case {
    double degrees_per_second;
    double noise;  // half-width, degrees
    std::int32_t status;
  };
  const Case cases[] = {
      {-1.0, 0.5, KESP_TREND_FALLING},
      {0.0, 0.5, KESP_TREND_FLAT},
      {0.0, 0.0, KESP_TREND_FLAT},  // a driver that reads the same number
      {0.02, 8.0, KESP_TREND_NOISY},
  };
  for (const Case& c : cases) {
    kesp_trend trend;
    kesp_trend_init(&trend, sizeof trend);
    Noise noise(7);
    std::int32_t status = KESP_TREND_INVALID;
    for (int i = 0; i < 600; ++i) {  // a minute
      status =
          kesp_trend_add(&trend, units(60.0 + c.degrees_per_second * 0.1 * i + noise.next(c.noise)),
                         units(85.0), (i + 1) * kInterval);
    }
    EXPECT_EQ(status, c.status) << c.degrees_per_second << " degrees a second, noise " << c.noise;
    EXPECT_TRUE(std::isinf(trend.seconds_left));
  }
}

TEST(Trend, AStateCopiedByteForByteGoesOnAsTheOriginal) {
  kesp_trend trend;
  kesp_trend_init(&trend, sizeof trend);
  feed_ramp(&trend, 80, 40.0, 85.0);
  unsigned char moved[sizeof(kesp_trend) + 8];  // elsewhere in memory, as a binding may keep it
  auto* copy = reinterpret_cast<kesp_trend*>(moved + 8);
  std::memcpy(copy, &trend, sizeof trend);
  EXPECT_EQ(kesp_trend_add(copy, 49000, 85000, 81 * kInterval),
            kesp_trend_add(&trend, 49000, 85000, 81 * kInterval));
  EXPECT_EQ(copy->seconds_left, trend.seconds_left);
}

}  // namespace
