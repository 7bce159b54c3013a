// SPDX-License-Identifier: Apache-2.0
// Where the temperature is going: its rate of change from successive
// readings and, while it rises, the seconds left until the limit in force.
// The state is the caller's, a plain struct of numbers; nothing else is
// kept, allocated or locked. How the estimate is made: trend.cpp.
#ifndef KESP_CORE_TREND_H
#define KESP_CORE_TREND_H

#include <cstddef>
#include <cstdint>

namespace kesp {

enum class TrendStatus : std::uint8_t {
  rising,      // rate > 0; seconds_left is the estimate (0 once at the limit)
  flat,        // the rate is known to be within the flat band
  falling,     // rate < 0
  noisy,       // enough time, but no direction can be told from the readings
  too_few,     // not enough samples, or over too short a time
  no_reading,  // the sample held no reading and was not taken
  invalid,     // the sample's time is not after the previous one's, or the state
               // holds what no call leaves in one; not taken, nothing written
  levelling,   // rate > 0, but levelling off at a plateau below the limit
};

struct TrendEstimate {
  TrendStatus status;
  double rate;          // driver units per second; 0 unless the fit gave one
  double seconds_left;  // for rising; +infinity otherwise
};

// One exponentially weighted least-squares fit of the temperature against
// time, as sums over the samples so far, with the time measured from the
// latest sample taken (so its times are zero or less) and the temperature
// from the state's reference.
struct TrendFit {
  double weight;     // sum of w
  double time;       // sum of w t
  double time_sq;    // sum of w t^2
  double temp;       // sum of w y
  double time_temp;  // sum of w t y
  double temp_sq;    // sum of w y^2
};

// The first-order thermal model dy/dt = a + beta y, fitted in its integral
// form y = c + a t + beta h, where h is the integral of y over time, both
// measured from the latest sample taken: the same sums for two regressors.
struct TrendModel {
  double weight;     // sum of w
  double time;       // sum of w t
  double heat;       // sum of w h
  double time_sq;    // sum of w t^2
  double time_heat;  // sum of w t h
  double heat_sq;    // sum of w h^2
  double temp;       // sum of w y
  double time_temp;  // sum of w t y
  double heat_temp;  // sum of w h y
  double temp_sq;    // sum of w y^2
};

inline constexpr std::size_t kTrendFits = 10;

struct TrendState {
  std::uint32_t magic;      // kTrendMagic once begun
  std::uint32_t samples;    // taken
  std::int64_t first_ns;    // time of the first sample taken
  std::int64_t last_ns;     // time of the latest sample taken
  std::int64_t seen_ns;     // time of the latest sample, taken or not
  std::int64_t changed_ns;  // when the reading last changed to its value
  std::int32_t reading;     // the latest sample's temperature
  std::uint32_t changes;    // how many times the reading changed (saturating)
  std::int64_t run_ns;      // when the reading changed before the run of changes below began
  std::int32_t run_from;    // the reading before that run's first change
  std::int32_t run;         // the changes in a row in one direction: below 0 down, above up
  double reference;         // the first sample's temperature: y is measured from it
  double last_y;            // the latest sample taken, from the reference
  double refresh;           // seconds: how often the reading changes, at its quickest
  double step;              // driver units: how far it moves when it changes
  double change_sq;         // mean square of the change from one sample taken to the next
  double learned_b;         // 1 / tau of the latest thermal model that held; 0 before one did
  double swing_from;        // the highest (or lowest) smoothed temperature since the course turned
  double courses;           // how often the course turned lately, fading over a minute
  double swing_b;           // learned_b when swing_from was set: a turn takes it back
  double swing_cross;       // the model's sums for its time constant when swing_from was set...
  double swing_spread;      // ...(see phase_cross): a turn adds them to the phases'
  double phase_cross;       // the earlier courses' sums for the time constant they share, each
  double phase_spread;      // course with a load of its own, fading as the model does
  std::int32_t swing;       // the course: 1 rising (swing_from the highest), -1 falling
  std::int32_t turned;      // 1 once a turn began the model afresh, 0 before
  TrendFit fits[kTrendFits];
  TrendModel model;
  TrendModel since_swing;  // the model's sums over the samples since swing_from was set
};

inline constexpr std::uint32_t kTrendMagic = 0x6b747232;  // "ktr2"

// An empty trend.
void trend_begin(TrendState* state);

// Takes one sample: the temperature and the limit in force in the driver's
// unit at `time_ns` (CLOCK_MONOTONIC). A negative temperature or limit is
// no reading (not taken); a time not after the latest sample's, or a state
// that no call could have left, is invalid (not taken, nothing written); a
// time more than kTrendRestartNs after it begins the trend afresh with this
// sample. A reading equal to the previous one is held rather than taken
// until the driver's usual refresh has passed. Uses only + - * / on
// doubles: no library call.
TrendEstimate trend_add(TrendState* state, std::int32_t temperature, std::int32_t limit,
                        std::int64_t time_ns);

// A gap between two samples longer than this (an hour) starts the trend
// afresh: nothing before it says where the temperature is going now.
inline constexpr std::uint64_t kTrendRestartNs = 3600ULL * 1000000000ULL;

}  // namespace kesp

#endif  // KESP_CORE_TREND_H
