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
  noisy,       // enough time, but the readings scatter too much for a direction
  too_few,     // not enough samples, or over too short a time
  no_reading,  // the sample held no reading and was not taken
  invalid,     // the sample's time is not after the previous one's; not taken
};

struct TrendEstimate {
  TrendStatus status;
  double rate;          // driver units per second; 0 unless the fit gave one
  double seconds_left;  // for rising; +infinity otherwise
};

// One exponentially weighted least-squares fit of the temperature against
// time, as sums over the samples so far, with the time measured from the
// latest sample (so its times are zero or less) and the temperature from
// the state's reference.
struct TrendFit {
  double weight;     // sum of w
  double time;       // sum of w t
  double time_sq;    // sum of w t^2
  double temp;       // sum of w y
  double time_temp;  // sum of w t y
  double temp_sq;    // sum of w y^2
};

inline constexpr std::size_t kTrendFits = 8;

struct TrendState {
  std::uint32_t magic;  // kTrendMagic once begun
  std::uint32_t samples;
  std::int64_t first_ns;  // time of the first sample taken
  std::int64_t last_ns;   // time of the latest sample taken
  double reference;       // the first sample's temperature: y is measured from it
  TrendFit fits[kTrendFits];
};

inline constexpr std::uint32_t kTrendMagic = 0x6b747231;  // "ktr1"

// An empty trend.
void trend_begin(TrendState* state);

// Takes one sample: the temperature and the limit in force in the driver's
// unit at `time_ns` (CLOCK_MONOTONIC). A negative temperature or limit is
// no reading (not taken); a time not after the latest sample's is invalid
// (not taken). Uses only + - * / on doubles: no library call.
TrendEstimate trend_add(TrendState* state, std::int32_t temperature, std::int32_t limit,
                        std::int64_t time_ns);

}  // namespace kesp

#endif  // KESP_CORE_TREND_H
