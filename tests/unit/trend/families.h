// SPDX-License-Identifier: Apache-2.0
// The trace families the trend is measured on, each reading with the truth
// known in closed form: straight ramps, ramps that stop below the limit,
// heating towards a plateau (dT/dt = (T_inf - T) / tau) below or past the
// limit, drivers that refresh rarely in whole degrees, and flat traces.
// Every trace is seeded; times run from kOrigin.
#ifndef KESP_TESTS_TREND_FAMILIES_H
#define KESP_TESTS_TREND_FAMILIES_H

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "synthetic.h"

namespace kesp::testing {

inline constexpr double kNever = std::numeric_limits<double>::infinity();
inline constexpr std::int64_t kOrigin = 3 * kNsPerSecond;  // an arbitrary monotonic time
inline constexpr double kLimitDegrees = 85.0;

struct Sample {
  std::int64_t time_ns;
  std::int32_t temperature;  // the reading, driver units
  std::int32_t limit;
  double true_temperature;  // degrees
  double truth;             // the true seconds left; kNever where the limit is never reached
  double since_stop;        // seconds since the load stopped; below 0 before
};

// When the samples are taken: at `hz`, each interval off by up to `jitter`
// of itself, none in a gap of `gap_s` seconds from `gap_at` (none: below 0).
struct Schedule {
  double hz;
  double jitter = 0.0;
  double gap_at = -1.0;
  double gap_s = 5.0;
};

// Calls at(t) for each sample time t in seconds until it returns false or t
// passes `end`.
template <typename At>
void sample_times(const Schedule& schedule, Noise* noise, double end, At&& at) {
  double t = 0.0;
  while (t <= end) {
    const bool in_gap =
        schedule.gap_at >= 0.0 && t >= schedule.gap_at && t < schedule.gap_at + schedule.gap_s;
    if (!in_gap && !at(t)) {
      return;
    }
    t += (1.0 / schedule.hz) * (1.0 + noise->next(schedule.jitter));
  }
}

inline std::int64_t at_seconds(double t) {
  return kOrigin + static_cast<std::int64_t>(t * static_cast<double>(kNsPerSecond));
}

// A straight ramp from `start` at `rate` degrees a second with Gaussian
// noise of `sigma`, until the truth reaches the limit.
inline std::vector<Sample> ramp(double rate, const Schedule& schedule, double sigma,
                                std::uint64_t seed, double start = 30.0) {
  std::vector<Sample> out;
  Noise noise(seed);
  sample_times(schedule, &noise, 1e9, [&](double t) {
    const double truth = start + rate * t;
    if (truth >= kLimitDegrees) {
      return false;
    }
    out.push_back({at_seconds(t), units(truth + noise.gauss(sigma)), units(kLimitDegrees), truth,
                   (kLimitDegrees - truth) / rate, -1.0});
    return true;
  });
  return out;
}

// A ramp from `start` that stops `below` degrees under the limit and stays
// there for `after` seconds.
inline std::vector<Sample> stop(double rate, const Schedule& schedule, double sigma, double below,
                                std::uint64_t seed, double start = 40.0, double after = 300.0) {
  std::vector<Sample> out;
  Noise noise(seed);
  const double top = kLimitDegrees - below;
  const double stop_s = (top - start) / rate;
  sample_times(schedule, &noise, stop_s + after, [&](double t) {
    const bool stopped = t >= stop_s;
    const double truth = stopped ? top : start + rate * t;
    out.push_back({at_seconds(t), units(truth + noise.gauss(sigma)), units(kLimitDegrees), truth,
                   stopped ? kNever : (kLimitDegrees - truth) / rate, stopped ? t - stop_s : -1.0});
    return true;
  });
  return out;
}

// Heating from `start` towards `top`: T = top - (top - start) exp(-t / tau),
// for `duration` seconds, or until the limit when the plateau lies past it.
inline std::vector<Sample> plateau(double tau, double top, const Schedule& schedule, double sigma,
                                   std::uint64_t seed, double duration, double start = 45.0) {
  std::vector<Sample> out;
  Noise noise(seed);
  sample_times(schedule, &noise, duration, [&](double t) {
    const double truth_t = top - (top - start) * std::exp(-t / tau);
    if (top > kLimitDegrees && truth_t >= kLimitDegrees) {
      return false;
    }
    const double truth =
        top > kLimitDegrees ? tau * std::log((top - truth_t) / (top - kLimitDegrees)) : kNever;
    out.push_back({at_seconds(t), units(truth_t + noise.gauss(sigma)), units(kLimitDegrees),
                   truth_t, truth, -1.0});
    return true;
  });
  return out;
}

// A driver that refreshes every `refresh` seconds in whole degrees (the true
// temperature at the refresh, rounded down), at a phase of its own, on a
// straight ramp from `start`, sampled at `hz` until the truth reaches the
// limit.
inline std::vector<Sample> staircase(double rate, double refresh, double hz, std::uint64_t seed,
                                     double start = 30.0) {
  std::vector<Sample> out;
  Noise noise(seed);
  const double phase = noise.unit() * refresh;
  sample_times(Schedule{hz}, &noise, 1e9, [&](double t) {
    const double truth = start + rate * t;
    if (truth >= kLimitDegrees) {
      return false;
    }
    const double refreshed = std::floor((t + phase) / refresh) * refresh - phase;
    const double shown = std::floor(start + rate * (refreshed < 0.0 ? 0.0 : refreshed));
    out.push_back({at_seconds(t), units(shown), units(kLimitDegrees), truth,
                   (kLimitDegrees - truth) / rate, -1.0});
    return true;
  });
  return out;
}

enum class Flat { noise, whole_degrees, spikes };

// Flat at 70 degrees with Gaussian noise of 0.5: as it is, in whole degrees,
// or with a +5 degree single-sample spike every 10 s.
inline std::vector<Sample> flat(Flat kind, double hz, std::uint64_t seed, double duration = 600.0) {
  constexpr double kLevel = 70.0;
  std::vector<Sample> out;
  Noise noise(seed);
  double next_spike = 10.0 * noise.unit();
  sample_times(Schedule{hz}, &noise, duration, [&](double t) {
    double read = kLevel + noise.gauss(0.5);
    if (kind == Flat::whole_degrees) {
      read = std::round(read);
    }
    if (kind == Flat::spikes && t >= next_spike) {
      read += 5.0;
      next_spike += 10.0;
    }
    out.push_back({at_seconds(t), units(read), units(kLimitDegrees), kLevel, kNever, -1.0});
    return true;
  });
  return out;
}

}  // namespace kesp::testing

#endif  // KESP_TESTS_TREND_FAMILIES_H
