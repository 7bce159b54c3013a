// SPDX-License-Identifier: Apache-2.0
// The trend's accuracy on synthetic ramps, in-process, each sample with its
// own timestamp: readings at 10 Hz with uniform noise of +-0.5 degrees, from
// 30 degrees towards an 85-degree limit, for ramps from 0.05 to 2 degrees a
// second. A sample counts when the true seconds left lie between 20 and
// 300; its estimate is right within 15 % of the truth or 2 s, whichever is
// larger. Flat and falling traces with the same noise must give (almost)
// no estimate. The table of figures is printed as the test runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kesp_core/trend.h"
#include "synthetic.h"

namespace {

using kesp::TrendEstimate;
using kesp::TrendState;
using kesp::TrendStatus;
using kesp::testing::kNsPerSecond;
using kesp::testing::Noise;
using kesp::testing::units;

constexpr double kStart = 30.0;  // degrees
constexpr double kLimit = 85.0;
constexpr double kNoise = 0.5;  // half-width of the uniform noise, degrees
constexpr std::int64_t kInterval = kNsPerSecond / 10;
constexpr double kShortest = 20.0;  // seconds left: the range that counts
constexpr double kLongest = 300.0;
// Until the temperature has risen this much from the start of the ramp,
// eight times the noise's half-width, its slope is not yet known to 15 %
// from the readings so far: the first seconds of a fast ramp (which starts
// 27 s from the limit) count only for the estimates given. The figures
// after a rise of 3 degrees are printed beside.
constexpr double kWarmUp = 4.0;
constexpr double kEarlyWarmUp = 3.0;
constexpr int kTraces = 20;  // per ramp rate, each with its own noise

bool within(double estimate, double truth) {
  return std::fabs(estimate - truth) <= std::max(0.15 * truth, 2.0);
}

struct RampFigures {
  int counted = 0;        // true seconds left within the range
  int estimated = 0;      // of those, with an estimate
  int right = 0;          // of those, within the bounds
  int counted_warm = 0;   // counted, once the ramp has risen kWarmUp
  int right_warm = 0;     // of those, with an estimate within the bounds
  int counted_early = 0;  // the same after kEarlyWarmUp
  int right_early = 0;
};

RampFigures ramp(double degrees_per_second) {
  RampFigures figures;
  for (int trace = 0; trace < kTraces; ++trace) {
    Noise noise(0x5eed0000U + static_cast<std::uint64_t>(trace) * 7919U +
                static_cast<std::uint64_t>(degrees_per_second * 1000.0));
    TrendState state{};
    kesp::trend_begin(&state);
    const std::int64_t origin = 5 * kNsPerSecond;  // an arbitrary monotonic time
    for (std::int64_t i = 0;; ++i) {
      const double seconds = static_cast<double>(i * kInterval) / kNsPerSecond;
      const double truth_temperature = kStart + degrees_per_second * seconds;
      if (truth_temperature >= kLimit) {
        break;
      }
      const TrendEstimate estimate =
          kesp::trend_add(&state, units(truth_temperature + noise.next(kNoise)), units(kLimit),
                          origin + i * kInterval);
      const double truth = (kLimit - truth_temperature) / degrees_per_second;
      if (truth < kShortest || truth > kLongest) {
        continue;
      }
      const bool given = estimate.status == TrendStatus::rising;
      const bool right = given && within(estimate.seconds_left, truth);
      ++figures.counted;
      figures.estimated += given ? 1 : 0;
      figures.right += right ? 1 : 0;
      if (truth_temperature - kStart >= kEarlyWarmUp) {
        ++figures.counted_early;
        figures.right_early += right ? 1 : 0;
      }
      if (truth_temperature - kStart >= kWarmUp) {
        ++figures.counted_warm;
        figures.right_warm += right ? 1 : 0;
      }
    }
  }
  return figures;
}

double percent(int part, int whole) { return whole == 0 ? 100.0 : 100.0 * part / whole; }

TEST(TrendAccuracy, RampsGiveTheSecondsLeftWithinBounds) {
  std::printf("%-10s %8s %10s %15s %13s %16s %16s\n", "degrees/s", "samples", "estimated",
              "right of given", "right of all", "right after 3 C", "right after 4 C");
  for (const double rate : {0.05, 0.1, 0.2, 0.5, 1.0, 2.0}) {
    const RampFigures f = ramp(rate);
    std::printf("%-10.2f %8d %9.2f%% %14.2f%% %12.2f%% %15.2f%% %15.2f%%\n", rate, f.counted,
                percent(f.estimated, f.counted), percent(f.right, f.estimated),
                percent(f.right, f.counted), percent(f.right_early, f.counted_early),
                percent(f.right_warm, f.counted_warm));
    ASSERT_GT(f.counted_warm, 0) << rate;
    // Once the ramp has risen past the noise, a miss (no estimate) counts
    // as wrong; before that, only the estimates given must be right.
    EXPECT_GE(percent(f.right_warm, f.counted_warm), 99.0) << rate << " degrees a second";
    EXPECT_GE(percent(f.right, f.estimated), 99.0) << rate << " degrees a second";
  }
}

TEST(TrendAccuracy, FlatAndFallingTracesGiveAlmostNoEstimate) {
  std::printf("%-10s %8s %10s %8s %8s %8s %8s\n", "degrees/s", "samples", "estimates", "flat",
              "falling", "noisy", "too few");
  for (const double rate : {0.0, -0.05, -0.5, -2.0}) {
    int samples = 0;
    int by_status[7] = {};
    for (int trace = 0; trace < kTraces; ++trace) {
      Noise noise(0xf1a70000U + static_cast<std::uint64_t>(trace));
      TrendState state{};
      kesp::trend_begin(&state);
      // Ten minutes, or down from 80 degrees to 30.
      for (std::int64_t i = 0; i < 6000; ++i) {
        const double seconds = static_cast<double>(i * kInterval) / kNsPerSecond;
        const double truth_temperature = (rate == 0.0 ? 70.0 : 80.0) + rate * seconds;
        if (truth_temperature < kStart) {
          break;
        }
        const TrendEstimate estimate = kesp::trend_add(
            &state, units(truth_temperature + noise.next(kNoise)), units(kLimit), i * kInterval);
        ++samples;
        ++by_status[static_cast<int>(estimate.status)];
      }
    }
    const int estimates = by_status[static_cast<int>(TrendStatus::rising)];
    std::printf("%-10.2f %8d %9.3f%% %8d %8d %8d %8d\n", rate, samples, percent(estimates, samples),
                by_status[static_cast<int>(TrendStatus::flat)],
                by_status[static_cast<int>(TrendStatus::falling)],
                by_status[static_cast<int>(TrendStatus::noisy)],
                by_status[static_cast<int>(TrendStatus::too_few)]);
    EXPECT_LT(percent(estimates, samples), 1.0) << rate << " degrees a second";
  }
}

}  // namespace

// A ramp without noise, held by the driver in rows of 10 ms, read by an app
// whose period drifts against the rows (every 99.8 to 101 ms, or 250.3): each
// reading lags the ramp by a share of a row that grows and wraps, a slow
// sawtooth of one row's height. Nothing bends, so the estimates are the
// line's, right within 15 % or 2 s of the reading's headroom over the rate:
// at least 95 % of each trace's (the Java binding's check on a replayed ramp
// asks as much) and 99.9 % of all. A model of a tiny curvature, fitted to the
// sawtooth, once put the limit three times further than the ramp does; one
// fitted to the first 3 s can still hold for a second, up to a fifth long.
TEST(TrendAccuracy, ARampReadOutOfStepWithItsRowsIsNoBend) {
  constexpr double kRate = 1.0;  // degrees a second
  int given = 0;
  int right = 0;
  for (const double period_ms :
       {99.8, 99.9, 100.05, 100.1, 100.15, 100.2, 100.3, 100.5, 101.0, 250.3}) {
    for (int phase_ms = 0; phase_ms < 10; ++phase_ms) {
      TrendState state{};
      kesp::trend_begin(&state);
      const int samples = static_cast<int>(12000.0 / period_ms * (period_ms > 200.0 ? 2.5 : 1.0));
      int trace_given = 0;
      int trace_right = 0;
      for (int i = 0; i < samples; ++i) {
        const double at_ms = phase_ms + i * period_ms;
        const double row_ms = std::floor(at_ms / 10.0) * 10.0;
        const std::int32_t temperature = units(kStart) + static_cast<std::int32_t>(row_ms * kRate);
        const TrendEstimate estimate = kesp::trend_add(&state, temperature, units(kLimit),
                                                       static_cast<std::int64_t>(at_ms * 1e6));
        if (estimate.status == TrendStatus::rising) {
          const double truth = (units(kLimit) - temperature) / (kRate * 1000.0);
          ++trace_given;
          trace_right += within(estimate.seconds_left, truth) ? 1 : 0;
        }
      }
      EXPECT_GE(trace_right, 0.95 * trace_given)
          << "read every " << period_ms << " ms from " << phase_ms << " ms";
      given += trace_given;
      right += trace_right;
    }
  }
  std::printf("out of step: %d estimates, %d right\n", given, right);
  EXPECT_GT(given, 10000);
  EXPECT_GE(right, 0.999 * given);
}
