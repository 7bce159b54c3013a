// The trend: a least-squares slope of the temperature against time, over a
// window that adapts to how fast the temperature moves.
//
// The state holds a bank of exponentially weighted least-squares fits whose
// time constants double from 0.5 s to 64 s. Each is six running sums, so a
// sample costs the same whatever the sampling rate and the state has a
// fixed size, with no buffer of past samples. After each sample the
// shortest fit whose slope is precise enough (its slope at least kPrecision
// times its standard error) decides: a fast rise is measured over a second
// or two and followed closely, a slow one over as long as its precision
// needs. The seconds left are the headroom between the latest limit and the
// temperature that fit puts at the latest sample, divided by its slope: the
// fit's temperature rather than the latest raw one, because a single
// reading's noise would be a large part of a small headroom. No fit precise
// enough: the longest says whether the slope is known to be flat, and
// otherwise the readings are too noisy for a direction so far.
//
// Why this one: least squares is the unbiased estimate of a straight
// line's slope in white noise and what a port reproduces exactly; the
// exponential weights let old samples fade without being stored; and
// choosing by precision rather than by a fixed window gives both a fast
// ramp's quick answer and a slow ramp's accuracy (the accuracy test, over
// ramps from 0.05 to 2 degrees a second, has the figures). Only + - * / are
// used, in a fixed order, so that every platform computes the same digits.
#include "kesp_core/trend.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace kesp {
namespace {

constexpr double kFirstTimeConstant = 0.5;  // seconds; each next fit's is twice
// The slope must be this many standard errors from zero to give a
// direction and an estimate. The standard error is that of an unweighted
// fit with as many samples as the weights add up to, about twice the
// weighted fit's own: so this asks for a slope known to about 4 %.
constexpr double kPrecision = 12.0;
// A slope within this band (driver units per second: 0.01 degrees a
// second, 36 an hour) is flat: no concern of a governor's that acts within
// minutes.
constexpr double kFlatRate = 10.0;
// Flat needs the band to hold the slope with this many standard errors.
constexpr double kFlatConfidence = 2.0;
// Before this span and this many samples, nothing is said.
constexpr double kMinSpanSeconds = 1.0;
constexpr std::uint32_t kMinSamples = 5;
// A fit whose weights add up to fewer samples than this is not used.
constexpr double kMinWeight = 4.0;
constexpr double kNsPerSecond = 1e9;

constexpr double kNoEstimate = std::numeric_limits<double>::infinity();

// exp(-x) for x >= 0 to within 2 % for x up to 1, always in (0, 1] and
// decreasing: how much an older sample's weight fades. The weights need not
// be exactly exponential for the fit to be a least-squares one.
double fade(double x) { return 1.0 / (1.0 + x * (1.0 + x * (0.5 + x * (1.0 / 6.0)))); }

// Moves a fit's time origin `dt` seconds later, fading what it holds.
void advance(TrendFit* fit, double dt, double time_constant) {
  const double f = fade(dt / time_constant);
  fit->time_sq = f * (fit->time_sq - 2.0 * dt * fit->time + dt * dt * fit->weight);
  fit->time = f * (fit->time - dt * fit->weight);
  fit->time_temp = f * (fit->time_temp - dt * fit->temp);
  fit->weight = f * fit->weight;
  fit->temp = f * fit->temp;
  fit->temp_sq = f * fit->temp_sq;
}

// A sample at the time origin, weight 1.
void take(TrendFit* fit, double y) {
  fit->weight += 1.0;
  fit->temp += y;
  fit->temp_sq += y * y;
}

struct Line {
  double slope;     // units per second
  double at_now;    // the fit's temperature at the latest sample, from the reference
  double spread;    // sum of w (t - mean t)^2
  double variance;  // of the readings about the line
};

// The weighted least-squares line of a fit; false when it has too little.
bool line_of(const TrendFit& fit, Line* line) {
  if (fit.weight < kMinWeight) {
    return false;
  }
  const double mean_time = fit.time / fit.weight;
  const double mean_temp = fit.temp / fit.weight;
  const double spread = fit.time_sq - fit.time * mean_time;
  if (!(spread > 0.0)) {
    return false;
  }
  const double covariance = fit.time_temp - fit.time * mean_temp;
  const double slope = covariance / spread;
  const double residual = fit.temp_sq - fit.temp * mean_temp - slope * covariance;
  line->slope = slope;
  line->at_now = mean_temp - slope * mean_time;
  line->spread = spread;
  line->variance = residual > 0.0 ? residual / (fit.weight - 2.0) : 0.0;
  return true;
}

// slope^2 >= (k * standard error)^2, with the standard error's square
// variance / spread, and without a square root.
bool slope_beyond(double slope, double k, const Line& line) {
  return slope * slope * line.spread >= k * k * line.variance;
}

TrendEstimate estimate(const TrendState& state, std::int32_t limit) {
  if (state.samples < kMinSamples ||
      static_cast<double>(state.last_ns - state.first_ns) < kMinSpanSeconds * kNsPerSecond) {
    return {TrendStatus::too_few, 0.0, kNoEstimate};
  }
  Line longest{};
  bool any = false;
  for (const TrendFit& fit : state.fits) {
    Line line{};
    if (!line_of(fit, &line)) {
      continue;
    }
    any = true;
    longest = line;
    if (!slope_beyond(line.slope, kPrecision, line)) {
      continue;
    }
    if (line.slope < kFlatRate && line.slope > -kFlatRate) {
      return {TrendStatus::flat, line.slope, kNoEstimate};
    }
    if (line.slope < 0.0) {
      return {TrendStatus::falling, line.slope, kNoEstimate};
    }
    const double headroom = static_cast<double>(limit) - (state.reference + line.at_now);
    const double seconds = headroom > 0.0 ? headroom / line.slope : 0.0;
    return {TrendStatus::rising, line.slope, seconds};
  }
  if (!any) {
    return {TrendStatus::too_few, 0.0, kNoEstimate};
  }
  // No direction: flat if the band holds the slope with confidence.
  const double margin = kFlatRate - (longest.slope < 0.0 ? -longest.slope : longest.slope);
  if (margin > 0.0 && slope_beyond(margin, kFlatConfidence, longest)) {
    return {TrendStatus::flat, longest.slope, kNoEstimate};
  }
  return {TrendStatus::noisy, longest.slope, kNoEstimate};
}

}  // namespace

void trend_begin(TrendState* state) {
  *state = TrendState{};
  state->magic = kTrendMagic;
}

TrendEstimate trend_add(TrendState* state, std::int32_t temperature, std::int32_t limit,
                        std::int64_t time_ns) {
  if (temperature < 0 || limit < 0) {
    return {TrendStatus::no_reading, 0.0, kNoEstimate};
  }
  if (state->samples == 0) {
    state->first_ns = time_ns;
    state->reference = temperature;
  } else {
    if (time_ns <= state->last_ns) {
      return {TrendStatus::invalid, 0.0, kNoEstimate};
    }
    const double dt = static_cast<double>(time_ns - state->last_ns) / kNsPerSecond;
    double time_constant = kFirstTimeConstant;
    for (TrendFit& fit : state->fits) {
      advance(&fit, dt, time_constant);
      time_constant *= 2.0;
    }
  }
  const double y = static_cast<double>(temperature) - state->reference;
  for (TrendFit& fit : state->fits) {
    take(&fit, y);
  }
  state->last_ns = time_ns;
  if (state->samples < UINT32_MAX) {
    ++state->samples;
  }
  return estimate(*state, limit);
}

}  // namespace kesp
