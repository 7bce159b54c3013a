// SPDX-License-Identifier: Apache-2.0
// The curves a phone's temperature follows, beyond families.h's ramps and
// plateaus: a stepped driver levelling off below the limit, heating with two
// time constants, a periodic game load, heat-cool-heat, cooling after a
// throttle, a sawtooth on a rising mean, and a sensor stuck for a minute.
// Each member draws its shape from its seed; the truth is the time the
// current load phase's own curve takes to reach the limit.
#ifndef KESP_TESTS_TREND_CURVES_H
#define KESP_TESTS_TREND_CURVES_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "families.h"

namespace kesp::testing {

struct CurveSample {
  std::int64_t time_ns;
  std::int32_t temperature;  // the reading, driver units
  std::int32_t limit;
  double true_temperature;  // degrees
  double rate;              // the true rate, degrees a second
  double truth;             // the true seconds left in this phase; kNever if it never gets there
  bool phase_below;         // the current phase's own plateau lies below the limit
  double since_event;       // seconds since the family's event (a reheat, a resumption, a
                            // throttle); below 0 before it
};

// Drawn from [lo, hi).
inline double between(Noise* noise, double lo, double hi) { return lo + (hi - lo) * noise->unit(); }

// How the driver shows the truth: refreshed every `refresh` seconds (0:
// at every read), in whole degrees rounded down or in millidegrees with
// Gaussian noise of `sigma` drawn once a refresh.
struct Driver {
  double refresh = 0.0;
  bool whole_degrees = false;
  double sigma = 0.3;
};

// The truth at time t: the temperature, its rate, the seconds left and
// whether the phase's plateau lies below the limit.
struct Truth {
  double temperature;
  double rate;
  double truth;
  bool phase_below;
  double since_event;
};

// Samples `truth_at(t)` at `hz` through `driver` for `duration` seconds (or
// until truth_at says stop by returning a NaN temperature).
template <typename TruthAt>
std::vector<CurveSample> sample_curve(const Driver& driver, double hz, double duration,
                                      std::uint64_t seed, TruthAt&& truth_at) {
  std::vector<CurveSample> out;
  Noise noise(seed);
  const double phase = noise.unit() * driver.refresh;
  double shown_at = -1.0;
  double shown = 0.0;
  for (long i = 0; static_cast<double>(i) / hz <= duration; ++i) {
    const double t = static_cast<double>(i) / hz;
    const Truth now = truth_at(t);
    if (std::isnan(now.temperature)) {
      break;
    }
    const double refreshed = driver.refresh > 0.0
                                 ? std::floor((t + phase) / driver.refresh) * driver.refresh - phase
                                 : t;
    if (refreshed != shown_at) {
      const Truth then = refreshed == t ? now : truth_at(refreshed < 0.0 ? 0.0 : refreshed);
      shown = driver.whole_degrees ? std::floor(then.temperature)
                                   : then.temperature + noise.gauss(driver.sigma);
      shown_at = refreshed;
    }
    out.push_back({at_seconds(t), units(shown), units(kLimitDegrees), now.temperature, now.rate,
                   now.truth, now.phase_below, now.since_event});
  }
  return out;
}

// A first-order curve from `from` at time `t0` towards `top`, time constant
// tau: its truth at t.
inline Truth first_order(double from, double top, double tau, double t0, double t) {
  const double gap = (top - from) * std::exp(-(t - t0) / tau);
  const double temperature = top - gap;
  const double rate = gap / tau;
  double truth = kNever;
  if (temperature >= kLimitDegrees) {
    truth = 0.0;
  } else if (top > kLimitDegrees) {
    truth = tau * std::log((top - temperature) / (top - kLimitDegrees));
  }
  return {temperature, rate, truth, top < kLimitDegrees, -1.0};
}

// 1. A driver refreshing every 2 to 5 s, in whole degrees or millidegrees,
// on a curve that levels off 1 to 5 degrees below the limit.
inline std::vector<CurveSample> stepped_plateau(std::uint64_t seed, double hz = 4.0) {
  Noise draw(seed);
  const double top = kLimitDegrees - between(&draw, 1.0, 5.0);
  const double start = between(&draw, 40.0, 55.0);
  const double tau = between(&draw, 40.0, 120.0);
  const Driver driver{between(&draw, 2.0, 5.0), seed % 2 == 0, 0.1};
  return sample_curve(driver, hz, 5.0 * tau, seed,
                      [=](double t) { return first_order(start, top, tau, 0.0, t); });
}

// The seconds from t to when f(t) first reaches the limit, f rising; kNever
// if not within `horizon` seconds.
template <typename F>
double crossing(F&& f, double t, double horizon = 3600.0) {
  if (f(t) >= kLimitDegrees) {
    return 0.0;
  }
  double step = 1.0;
  double hi = t;
  while (f(hi) < kLimitDegrees) {
    hi += step;
    if (hi - t > horizon) {
      return kNever;
    }
  }
  double lo = hi - step;
  for (int i = 0; i < 40; ++i) {
    const double mid = 0.5 * (lo + hi);
    (f(mid) < kLimitDegrees ? lo : hi) = mid;
  }
  return hi - t;
}

// 2. Heating with two time constants, a fast die (5 to 20 s) and a slow
// case (200 to 600 s), towards a plateau past the limit.
inline std::vector<CurveSample> two_time_constants(std::uint64_t seed) {
  Noise draw(seed);
  const double start = between(&draw, 35.0, 45.0);
  const double fast_tau = between(&draw, 5.0, 20.0);
  const double slow_tau = between(&draw, 200.0, 600.0);
  const double fast = between(&draw, 10.0, 20.0);
  const double slow = between(&draw, 88.0, 100.0) - start - fast;
  const double hz = seed % 2 == 0 ? 4.0 : 10.0;
  auto temperature = [=](double t) {
    return start + fast * (1.0 - std::exp(-t / fast_tau)) + slow * (1.0 - std::exp(-t / slow_tau));
  };
  const double crossed = crossing(temperature, 0.0, 1e5);
  return sample_curve(Driver{}, hz, 1e5, seed, [=](double t) {
    const double y = temperature(t);
    if (t >= crossed) {
      return Truth{NAN, 0.0, 0.0, false, -1.0};
    }
    const double rate =
        fast / fast_tau * std::exp(-t / fast_tau) + slow / slow_tau * std::exp(-t / slow_tau);
    return Truth{y, rate, crossed - t, false, -1.0};
  });
}

// 3. A periodic game load, 60 s heavy and 30 s light, whose heavy phases
// peak past the limit: five cycles.
inline std::vector<CurveSample> game_load(std::uint64_t seed, double hz) {
  Noise draw(seed);
  const double tau = between(&draw, 20.0, 40.0);
  const double heavy = between(&draw, 92.0, 100.0);
  const double light = between(&draw, 55.0, 65.0);
  return sample_curve(Driver{}, hz, 5.0 * 90.0, seed, [=](double t) {
    double from = light;
    double t0 = 0.0;
    // Each phase starts where the one before left off.
    for (;;) {
      const bool is_heavy = std::fmod(t0, 90.0) < 60.0;
      const double length = is_heavy ? 60.0 : 30.0;
      const double top = is_heavy ? heavy : light;
      if (t < t0 + length) {
        return first_order(from, top, tau, t0, t);
      }
      from = first_order(from, top, tau, t0, t0 + length).temperature;
      t0 += length;
    }
  });
}

// 4. Heat (first order, towards a plateau past the limit) for 30 to 50 s,
// cool for 60 s, and heat again until the limit.
inline std::vector<CurveSample> heat_cool_heat(std::uint64_t seed) {
  Noise draw(seed);
  const double tau = between(&draw, 30.0, 90.0);
  const double top = between(&draw, 92.0, 100.0);
  const double base = between(&draw, 40.0, 50.0);
  const double heat = between(&draw, 30.0, 50.0);
  const double hz = seed % 2 == 0 ? 4.0 : 10.0;
  const double hot = first_order(base, top, tau, 0.0, heat).temperature;
  const double cool_end = heat + 60.0;
  const double cooled = first_order(hot, base, tau, heat, cool_end).temperature;
  return sample_curve(Driver{}, hz, 1e5, seed, [=](double t) {
    if (t < heat) {
      return first_order(base, top, tau, 0.0, t);
    }
    if (t < cool_end) {
      return first_order(hot, base, tau, heat, t);
    }
    Truth now = first_order(cooled, top, tau, cool_end, t);
    if (now.truth <= 0.0) {
      now.temperature = NAN;
    }
    now.since_event = t - cool_end;
    return now;
  });
}

// 5. A whole-degree driver refreshing every 1 to 5 s: a ramp past the limit,
// then a throttle cools it towards 50 to 65 degrees (first order).
inline std::vector<CurveSample> throttled_cooling(std::uint64_t seed) {
  Noise draw(seed);
  const double tau = between(&draw, 30.0, 120.0);
  const double low = between(&draw, 50.0, 65.0);
  const double peak = between(&draw, 85.5, 88.0);
  const Driver driver{between(&draw, 1.0, 5.0), true, 0.0};
  const double rate = 0.3;
  const double start = 65.0;
  const double throttle = (peak - start) / rate;
  return sample_curve(driver, 4.0, throttle + 3.0 * tau, seed, [=](double t) {
    if (t < throttle) {
      const double y = start + rate * t;
      return Truth{y, rate, y >= kLimitDegrees ? 0.0 : (kLimitDegrees - y) / rate, false, -1.0};
    }
    Truth now = first_order(peak, low, tau, throttle, t);
    now.since_event = t - throttle;
    return now;
  });
}

// 6. A sawtooth (a rise over 10 to 30 s, then a drop) of 1 to 2 degrees
// either side of a mean rising 0.03 to 0.08 degrees a second: the truth is
// its first crossing of the limit.
inline std::vector<CurveSample> rising_sawtooth(std::uint64_t seed) {
  Noise draw(seed);
  const double period = between(&draw, 10.0, 30.0);
  const double half = between(&draw, 1.0, 2.0);
  const double mean_rate = between(&draw, 0.03, 0.08);
  const double hz = seed % 2 == 0 ? 4.0 : 10.0;
  auto temperature = [=](double t) {
    const double phase = t / period - std::floor(t / period);
    return 60.0 + mean_rate * t + half * (2.0 * phase - 1.0);
  };
  const double crossed = crossing(temperature, 0.0, 1e5);
  return sample_curve(Driver{}, hz, crossed, seed, [=](double t) {
    return Truth{temperature(t), mean_rate + 2.0 * half / period, crossed - t, false, -1.0};
  });
}

// 7. A ramp of 0.05 to 0.3 degrees a second, reaching the limit 180 to 600 s
// on, whose sensor is stuck at its reading for 60 s from 60 s on.
inline std::vector<CurveSample> stuck_sensor(std::uint64_t seed, double hz) {
  Noise draw(seed);
  const double rate = between(&draw, 0.05, 0.3);
  const double to_limit = between(&draw, 180.0, 50.0 / rate < 600.0 ? 50.0 / rate : 600.0);
  const double start = kLimitDegrees - rate * to_limit;
  std::vector<CurveSample> out = sample_curve(Driver{}, hz, 1e5, seed, [=](double t) {
    const double y = start + rate * t;
    if (y >= kLimitDegrees) {
      return Truth{NAN, 0.0, 0.0, false, -1.0};
    }
    return Truth{y, rate, (kLimitDegrees - y) / rate, false, t - 120.0};
  });
  std::int32_t stuck = 0;
  for (CurveSample& sample : out) {
    if (sample.time_ns < at_seconds(60.0)) {
      stuck = sample.temperature;
    } else if (sample.time_ns < at_seconds(120.0)) {
      sample.temperature = stuck;
    }
  }
  return out;
}

}  // namespace kesp::testing

#endif  // KESP_TESTS_TREND_CURVES_H
