// SPDX-License-Identifier: Apache-2.0
// The trend through libkesp_read.so's C interface: the state's life and
// the arguments it refuses, what a sample without a reading does, gaps in
// time to the extremes of int64_t, and how the estimate follows the limit,
// the temperature, a plateau and a driver that refreshes in steps.
#include <gtest/gtest.h>
#include <kesp_read.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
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
    EXPECT_EQ(std::count(bytes + sizeof(kesp_trend), bytes + size, 0),
              static_cast<std::ptrdiff_t>(size - sizeof(kesp_trend)))
        << "the caller's whole size is zeroed";
    EXPECT_EQ(std::count(bytes + size, bytes + room_size, 0xa5),
              static_cast<std::ptrdiff_t>(room_size - size))
        << "and not a byte more";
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
  // Elsewhere in memory, as a binding may keep it, aligned as kesp_read.h asks.
  alignas(kesp_trend) unsigned char moved[sizeof(kesp_trend) + 8];
  auto* copy = reinterpret_cast<kesp_trend*>(moved + 8);
  std::memcpy(copy, &trend, sizeof trend);
  EXPECT_EQ(kesp_trend_add(copy, 49000, 85000, 81 * kInterval),
            kesp_trend_add(&trend, 49000, 85000, 81 * kInterval));
  EXPECT_EQ(copy->seconds_left, trend.seconds_left);
}

// A gap longer than an hour, up to one from INT64_MIN + 1 s to INT64_MAX,
// starts the trend afresh: it then goes on as a new trend fed the samples
// from the gap on, to the last bit. An hour exactly does not.
TEST(Trend, AGapOfMoreThanAnHourStartsAfreshAtAnyTimes) {
  constexpr std::int64_t kHour = 3600 * kNsPerSecond;
  struct Case {
    std::int64_t first;  // the time of the first sample before the gap
    std::int64_t after;  // the time of the first sample after it
    bool afresh;
  };
  const Case cases[] = {
      {std::numeric_limits<std::int64_t>::min() + kNsPerSecond,
       std::numeric_limits<std::int64_t>::max() - 59 * kInterval, true},
      {-kHour, 49 * kInterval + 1, true},  // an hour and a nanosecond after the last
      {-kHour, 49 * kInterval, false},
  };
  for (const Case& c : cases) {
    kesp_trend gapped;
    kesp_trend fresh;
    kesp_trend_init(&gapped, sizeof gapped);
    kesp_trend_init(&fresh, sizeof fresh);
    for (int i = 0; i < 50; ++i) {
      kesp_trend_add(&gapped, units(40.0 + 0.1 * i), units(85.0), c.first + i * kInterval);
    }
    for (int i = 0; i < 60; ++i) {
      const std::int32_t temperature = units(60.0 + 0.1 * i);
      const std::int64_t time = c.after + i * kInterval;
      kesp_trend_add(&gapped, temperature, units(85.0), time);
      kesp_trend_add(&fresh, temperature, units(85.0), time);
    }
    EXPECT_EQ(gapped.status, KESP_TREND_RISING) << c.first;
    EXPECT_EQ(std::memcmp(gapped.state, fresh.state, sizeof gapped.state) == 0, c.afresh)
        << c.first << " to " << c.after;
  }
}

// dT/dt = (top - T) / 30 s from 45 degrees at 5 Hz with Gaussian noise of
// 0.3: each truth from the one before, so the readings need no library.
std::int32_t feed_plateau(kesp_trend* trend, double top, int samples) {
  Noise noise(11);
  double truth = 45.0;
  std::int32_t status = KESP_TREND_INVALID;
  for (int i = 0; i < samples; ++i) {
    status = kesp_trend_add(trend, units(truth + noise.gauss(0.3)), units(85.0),
                            (i + 1) * (kNsPerSecond / 5));
    truth = top - (top - truth) * 0.9933555062550344;  // exp(-0.2 / 30)
  }
  return status;
}

TEST(Trend, APlateauBelowTheLimitLevelsOffWithItsRateAndNoEstimate) {
  kesp_trend trend;
  kesp_trend_init(&trend, sizeof trend);
  // Two time constants in, 5 degrees below the plateau at 82: still rising
  // at about 0.17 degrees a second, towards no limit.
  ASSERT_EQ(feed_plateau(&trend, 82.0, 300), KESP_TREND_LEVELLING);
  EXPECT_NEAR(trend.rate, 167.0, 50.0);
  EXPECT_TRUE(std::isinf(trend.seconds_left));
  // The same curve towards 90, past the limit: the crossing time of the
  // curve, 30 ln((90 - 84.6) / 5) = 2.3 s from 84.6 degrees, and 30 ln(2)
  // = 20.8 s from 80 degrees (a straight line through its rate now: 10 s).
  kesp_trend past;
  kesp_trend_init(&past, sizeof past);
  ASSERT_EQ(feed_plateau(&past, 90.0, 226), KESP_TREND_RISING);  // 80.0 degrees
  EXPECT_NEAR(past.seconds_left, 20.8, 3.0);
}

// A driver that refreshes every 5 s in whole degrees, on a ramp of 0.2
// degrees a second, sampled at 4 Hz: a repeated reading is held, not
// taken, so the rate stays as the changes put it and the seconds left run
// down with the time; a reading held for well over its usual step says
// the rise has stopped.
TEST(Trend, ARepeatedReadingIsHeldUntilTheDriversRefreshHasPassed) {
  kesp_trend trend;
  kesp_trend_init(&trend, sizeof trend);
  const std::int64_t quarter = kNsPerSecond / 4;
  std::int64_t time = 0;
  auto read = [&](int degrees) {
    time += quarter;
    return kesp_trend_add(&trend, degrees * 1000, units(85.0), time);
  };
  for (int degrees = 50; degrees < 70; ++degrees) {
    for (int i = 0; i < 20; ++i) {
      read(degrees);
    }
  }
  ASSERT_EQ(read(70), KESP_TREND_RISING);  // a change, taken
  EXPECT_NEAR(trend.rate, 200.0, 10.0);
  const double rate = trend.rate;
  const double seconds = trend.seconds_left;
  EXPECT_NEAR(seconds, 75.0, 5.0);
  ASSERT_EQ(read(70), KESP_TREND_RISING);  // a repeat, held
  EXPECT_EQ(trend.rate, rate);
  EXPECT_DOUBLE_EQ(trend.seconds_left, seconds - 0.25);
  // The ramp stops at 70: five seconds on, the next degree is due; past
  // one and a half steps' time, the trend stops counting down.
  std::int32_t status = KESP_TREND_RISING;
  for (int i = 0; i < 40 && status == KESP_TREND_RISING; ++i) {
    status = read(70);
  }
  EXPECT_EQ(status, KESP_TREND_NOISY);
  EXPECT_GT(time, 7 * kNsPerSecond + quarter * 20 * 20);
}

}  // namespace
