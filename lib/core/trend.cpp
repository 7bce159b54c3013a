// SPDX-License-Identifier: Apache-2.0
// Its C# port: bindings/unity/Runtime/KespTrendEstimator.cs (the Unity Editor's), held to
// tests/unit/trend/trend_vectors.csv; a change here is made there too.
// The trend: the temperature's rate of change, and the seconds left until
// the limit, from a bank of line fits that adapts to how recently the
// temperature changed course and a first-order thermal model that sees a
// curve levelling off.
//
// The line fits. The state holds ten exponentially weighted least-squares
// fits of the temperature against time whose time constants double from
// 0.5 s to 256 s, each six running sums: a sample costs the same whatever
// the sampling rate, and nothing of the past is stored. After each sample
// the fits are compared from the shortest up, and the longest that agrees
// with every shorter one decides: one whose slope and whose temperature at
// the latest sample both lie within kAgreement standard errors of each
// shorter fit's. On a straight rise every fit agrees and the longest, the
// most precise, decides; once the temperature changes course (a load that
// stops, one that starts) the fits that remember the old course disagree
// with the short ones within a second or two and are set aside, so a stop
// is seen while the long fits still remember the rise. The deciding fit
// gives a direction when its slope is at least kPrecision standard errors
// from zero (rising, or falling; flat within the flat band), a flat trend
// when the flat band holds its slope with confidence, and otherwise none.
//
// The thermal model. A chip heats towards a plateau, dT/dt = (T_inf - T) /
// tau, and a straight line put through such a curve says the limit comes
// sooner than it does, or comes at all when the plateau lies below it. The
// state also fits dy/dt = a + beta y over the last minutes (kModelMemory)
// in its integral form, y = c + a t + beta h with h the integral of y, by
// least squares on ten running sums. While the line rises, the model is
// used when it sees the curve bend (beta below zero by kCurvature standard
// errors) and agrees with what the kept line fits see (each line's slope
// and temperature as an exponentially weighted line through the model's
// curve would have them: a model that remembers an earlier load disagrees
// and is not used). Then the rate the model gives at the limit says it:
// below zero with confidence, the temperature levels off below the limit
// (levelling, no estimate); above zero with confidence, the seconds left
// are the curve's crossing time, tau ln((T_inf - T) / (T_inf - limit));
// in between, or without a model, the line's headroom over its slope.
// A chip's time constant outlasts a change of its load, so the model's
// latest b = -beta that held is kept: after a change of load, while the
// model still remembers the old one, the deciding line's slope and
// temperature (taken back from the line's lag behind such a curve) place
// the new plateau, T + rate / b, and its crossing as above. A 0 s left is
// said only while the latest reading, one usual step on, is at the limit:
// a line or a model that runs ahead of a reading still short of it gives
// the reading's own headroom over the slope instead.
//
// Stepped readings. Many drivers refresh their reading every few seconds,
// often in whole degrees, and a reading read again before the driver's next
// refresh says nothing new: taken as a sample, it would draw the staircase
// rather than the rise. A reading equal to the previous one is therefore
// held, not taken, until kHoldRefreshes times the driver's usual refresh
// (the quickest the reading has changed lately) has passed since the
// latest sample taken; each change is taken at once. The estimate of a
// held sample is that of the latest one taken, carried on to the held
// sample's time; and a reading held while the line's temperature has moved
// kHeldSteps of the reading's usual steps past it says the rise has stopped
// (no estimate), as a governor would want to know before the next change.
// Likewise a latest reading that the deciding line does not explain, one
// further from it than kLatestAgreement times the usual change from one
// sample to the next: on a driver that refreshes every few seconds there are
// too few samples for the short lines to see a fall begin, and this sees it
// at the first steps down. On a driver that refreshes every kSteppedRefresh
// seconds or slower, a change down ends a rise, even while the lines still
// rise (no estimate), and kFallingSteps changes down in a row say falling. And a reading unchanged
// for kStuckRefreshes refreshes (a stuck sensor) is no longer taken: the lines keep the course they
// had, fading with time, and the first readings after it agree with them at once.
//
// Precision scales with the samples: a fit of weight w needs kPrecision
// standard errors times w / kPreciseSamples, at least kLeastPrecision, so
// that 2 Hz gives a direction within the seconds a game's load lasts. Once
// kSettledSamples are taken the noise is known from more than the fit's own
// few samples: the small-sample allowance and the floor are lower then.
//
// Turns of course. The temperature of a short fit (smoothed, and unbiased
// on a line) is followed from its extreme since the course last turned; a
// move back from it by kSwingChanges usual changes is a turn (a load that
// stops, one that starts, a sawtooth's drop). At a turn the model begins
// afresh, since a curve of one load fits it and a turn does not, and the
// time constant goes back to the one learned before the extreme (what the
// model saw after it was the turn, not a bend). After a turn, with a time
// constant learned, y + b h rises in a line whose slope is b T_inf: its
// fit over every sample since the turn places the new plateau without the
// lag of a line through a curve. Its b is one fit of those samples and of
// the courses before the turn, each course with a load of its own and the
// time constant shared (a chip cools with the time constant it heats
// with), the latest course weighing most, held towards the learned b as if
// it were known to a fifth: a first heating too short to tell the time
// constant alone is helped by the cooling after it. The new course's model
// begins at the extreme, not at the turn seen a few samples later. A model
// that holds on a fall is learned too. Turns are
// counted, fading over a minute; kPeriodicCourses of them say a periodic
// load (a sawtooth, a load that comes and goes every few seconds), whose
// rise a fit of minutes tells, averaging across the teeth, rather than the
// latest tooth's.
//
// Why this one: least squares is the unbiased estimate of a line's slope in
// white noise and what a port reproduces exactly; the exponential weights
// let old samples fade without being stored; choosing the longest fit that
// agrees with the shorter ones gives a slow ramp the precision of a long
// window and a stop or a start the quickness of a short one; and the model
// adds the one thing a line cannot know, that the curve bends towards a
// plateau (the accuracy test, over ramps, stops, plateaus, stepped drivers
// and flat traces, has the figures). Only + - * / are used, in a fixed
// order, so that every platform computes the same digits; the logarithm is
// this file's own, from the same operations.
#include "kesp_core/trend.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>

namespace kesp {
namespace {

constexpr double kFirstTimeConstant = 0.5;  // seconds; each next fit's is twice
// Standard errors here are those of an unweighted fit with as many samples
// as the weights add up to, about twice the weighted fit's own.
// Two fits agree when each's slope and temperature lie within this many of
// the shorter one's standard errors...
constexpr double kAgreement = 2.5;
// ...of a shorter fit whose weights add up to at least this many samples
// (one with fewer is too uncertain to rule out a longer one).
constexpr double kAgreeingWeight = 4.0;
// The deciding slope must be this many standard errors from zero to give a
// direction and an estimate, after the small-sample allowance below: it is
// then known to about 5 %.
constexpr double kPrecision = 10.0;
constexpr double kPreciseSamples = 16.0;
constexpr double kLeastPrecision = 6.0;
constexpr double kSettledPrecision = 3.0;
constexpr std::uint32_t kSettledSamples = 40;
constexpr double kSettledSmallSample = 3.0;
constexpr double kSettledPreciseSamples = 24.0;
// A fit with few samples has an uncertain variance: its squared standard
// error counts (1 + kSmallSample / (n - 2)) times over, and a fit of fewer
// than kPreciseWeight samples gives no direction.
constexpr double kSmallSample = 6.0;
constexpr double kPreciseWeight = 4.0;
// A slope within this band (driver units per second: 0.01 degrees a
// second, 36 an hour) is flat: no concern of a governor's that acts within
// minutes.
constexpr double kFlatRate = 10.0;
// Flat needs the band to hold the slope with this many standard errors.
constexpr double kFlatConfidence = 2.0;
// Before this span and this many samples, nothing is said.
constexpr std::uint64_t kMinSpanNs = 1000000000;
constexpr std::uint32_t kMinSamples = 5;
// A fit whose weights add up to fewer samples than this is not used.
constexpr double kMinWeight = 4.0;

// The thermal model: its memory (seconds); the samples it needs; how many
// standard errors its curvature and its rate at the limit need; and how far
// (in the kept line fits' standard errors) it may stand from what they see,
// compared with the lines whose time constant is at most kModelLag of the
// model's.
constexpr double kModelMemory = 90.0;
constexpr double kModelWeight = 8.0;
constexpr double kCurvature = 5.0;
constexpr double kPlateauConfidence = 2.0;
constexpr double kModelAgreement = 5.0;
constexpr double kModelLag = 0.5;
// How well a learned time constant is taken to be known, as a share of it,
// against the samples since a turn.
constexpr double kLearnedShare = 0.2;
// What the earlier courses say of the time constant fades over this many
// seconds: the latest course, the one a reheat follows, says it best.
constexpr double kCoursesMemory = 31.5;

// Stepped readings: a repeated reading is held until this many refreshes
// have passed; the refresh follows a quicker change at once and a slower
// one by this share, and counts no interval above kLongestRefresh; the step
// follows each change's size by kStepShare; a held reading that the line
// has passed by kHeldSteps steps stops the estimate.
constexpr double kHoldRefreshes = 1.5;
constexpr double kRefreshShare = 0.0625;
constexpr double kLongestRefresh = 60.0;
constexpr double kStepShare = 0.25;
constexpr double kHeldSteps = 1.5;
constexpr double kStuckRefreshes = 8.0;
// The latest reading must lie within this many of the usual changes from one
// sample to the next (their root mean square over the square root of two,
// the mean square following each change by kChangeShare) of the deciding
// line's temperature, beside that temperature's own standard error.
constexpr double kLatestAgreement = 4.0;
constexpr double kChangeShare = 0.125;
// A fall is told from this many changes of the reading down in a row.
constexpr std::int32_t kFallingSteps = 2;
// ...and, while the lines still rise, on a driver that refreshes at most
// this often (seconds).
constexpr double kSteppedRefresh = 1.5;

// A turn of course: the temperature of the fit of time constant
// kSwingFit's (smoothed, and unbiased on a line) moves kSwingChanges of the
// usual changes from one sample to the next back from its extreme since the
// last turn. Turns are counted, fading over kCourseMemory seconds;
// kPeriodicCourses or more say a periodic load (a sawtooth, a load that
// comes and goes), whose rise is told by the fit of kPeriodicFit's time
// constant, which averages across the turns, its slope kPeriodicPrecision
// standard errors from zero.
constexpr std::size_t kSwingFit = 2;
constexpr double kSwingChanges = 4.0;
constexpr double kCourseMemory = 60.0;
constexpr double kPeriodicCourses = 3.0;
constexpr std::size_t kPeriodicFit = 5;
constexpr double kPeriodicPrecision = 3.0;

constexpr double kNsPerSecond = 1e9;
constexpr double kNoEstimate = std::numeric_limits<double>::infinity();

// The state is the caller's memory, so each call checks it against what the
// calls can leave in it before reading it. A reading is 0 to INT32_MAX, so
// the reference, the latest sample and the step lie within 2^32 of zero and
// a change's square within 2^64. Every running sum stays many orders below
// kSumBound, whatever the rate or the length of a trace: the weights fade,
// and none adds up to more than a sample a nanosecond over its memory.
// Within it, no product of two sums overflows. A line's slope beyond
// kSlopeBound (units per second; a reading changes by at most 2^32 in a
// nanosecond) is no line, so that no rate written is other than finite.
constexpr double kReadingBound = 4294967296.0;
constexpr double kChangeSqBound = kReadingBound * kReadingBound;
constexpr double kSumBound = 1e60;
constexpr double kSlopeBound = 1e30;
// A count of turns, at most one a sample, that fades over kCourseMemory
// stays below this bound at a sample a nanosecond.
constexpr double kMostCourses = 1e12;

// The seconds from `earlier` to `later` (later >= earlier), exactly as the
// integers are, up to 2^53 ns (104 days): no signed overflow whatever the
// two times.
double seconds_between(std::int64_t later, std::int64_t earlier) {
  constexpr std::uint64_t kExact = 1ULL << 53U;
  const std::uint64_t ns = static_cast<std::uint64_t>(later) - static_cast<std::uint64_t>(earlier);
  return static_cast<double>(ns < kExact ? ns : kExact) / kNsPerSecond;
}

// exp(-x) for x >= 0 to within 2 % for x up to 1, always in (0, 1] and
// decreasing: how much an older sample's weight fades. The weights need not
// be exactly exponential for the fit to be a least-squares one.
double fade(double x) { return 1.0 / (1.0 + x * (1.0 + x * (0.5 + x * (1.0 / 6.0)))); }

// ln(1 + x) for x > 0, to about 1e-15, with + - * / alone: 1 + x scaled by
// powers of two into [1/sqrt 2, sqrt 2], then 2 atanh((u - 1) / (u + 1)) as
// its series. Without scaling, z is taken from x itself, so that a small x
// keeps its digits.
double log_one_plus(double x) {
  constexpr double kLn2 = 0.69314718055994530942;
  constexpr double kSqrt2 = 1.41421356237309504880;
  double z = x / (2.0 + x);
  double powers_of_two = 0.0;
  double u = 1.0 + x;
  if (u > kSqrt2) {
    while (u > kSqrt2) {
      u = u / 2.0;
      powers_of_two = powers_of_two + 1.0;
    }
    z = (u - 1.0) / (u + 1.0);
  }
  const double z2 = z * z;
  double series = 1.0 / 21.0;
  for (int k = 19; k >= 1; k -= 2) {
    series = 1.0 / k + z2 * series;
  }
  return powers_of_two * kLn2 + 2.0 * z * series;
}

// Whether lo <= x <= hi; never for a NaN.
bool within(double x, double lo, double hi) { return x >= lo && x <= hi; }

// The sums of a fit's weight, time, and squares keep the sign they have by
// construction: times are zero or less, weights and squares zero or more.
bool is_fit(const TrendFit& fit) {
  return within(fit.weight, 0.0, kSumBound) && within(fit.time, -kSumBound, 0.0) &&
         within(fit.time_sq, 0.0, kSumBound) && within(fit.temp, -kSumBound, kSumBound) &&
         within(fit.time_temp, -kSumBound, kSumBound) && within(fit.temp_sq, 0.0, kSumBound);
}

// As a fit's; the heat's sums take either sign, its square too where
// rounding cancels it to nearly nothing.
bool is_model(const TrendModel& m) {
  return within(m.weight, 0.0, kSumBound) && within(m.time, -kSumBound, 0.0) &&
         within(m.heat, -kSumBound, kSumBound) && within(m.time_sq, 0.0, kSumBound) &&
         within(m.time_heat, -kSumBound, kSumBound) && within(m.heat_sq, -kSumBound, kSumBound) &&
         within(m.temp, -kSumBound, kSumBound) && within(m.time_temp, -kSumBound, kSumBound) &&
         within(m.heat_temp, -kSumBound, kSumBound) && within(m.temp_sq, 0.0, kSumBound);
}

// Whether every field of a begun state is one the calls can leave: the
// times in the order they were set once a sample was taken, the numbers
// within the bounds above.
bool is_state(const TrendState& state) {
  if (state.samples != 0 &&
      (state.first_ns > state.last_ns || state.last_ns > state.seen_ns ||
       state.first_ns > state.changed_ns || state.changed_ns > state.seen_ns ||
       state.first_ns > state.run_ns || state.run_ns > state.changed_ns)) {
    return false;
  }
  if (state.reading < 0 || state.run_from < 0 || !within(state.reference, 0.0, kReadingBound) ||
      !within(state.last_y, -kReadingBound, kReadingBound) ||
      !within(state.refresh, 0.0, kLongestRefresh) || !within(state.step, 0.0, kReadingBound) ||
      !within(state.change_sq, 0.0, kChangeSqBound) || !within(state.learned_b, 0.0, kSlopeBound) ||
      !within(state.swing_from, -kSumBound, kSumBound) ||
      !within(state.courses, 0.0, kMostCourses) || !within(state.swing_b, 0.0, kSlopeBound) ||
      !within(state.swing_cross, -kSumBound, kSumBound) ||
      !within(state.swing_spread, 0.0, kSumBound) ||
      !within(state.phase_cross, -kSumBound, kSumBound) ||
      !within(state.phase_spread, 0.0, kSumBound) || state.swing < -1 || state.swing > 1 ||
      state.turned < 0 || state.turned > 1 || !is_model(state.model) ||
      !is_model(state.since_swing)) {
    return false;
  }
  return std::all_of(std::begin(state.fits), std::end(state.fits),
                     [](const TrendFit& fit) { return is_fit(fit); });
}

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

// Moves the model's origin `dt` seconds and `dh` of heat (the integral of y
// over those seconds) later, fading what it holds.
void advance(TrendModel* m, double dt, double dh) {
  const double f = fade(dt / kModelMemory);
  const double w = m->weight;
  const double t = m->time;
  const double h = m->heat;
  const double y = m->temp;
  m->time_sq = f * (m->time_sq - 2.0 * dt * t + dt * dt * w);
  m->time_heat = f * (m->time_heat - dt * h - dh * t + dt * dh * w);
  m->heat_sq = f * (m->heat_sq - 2.0 * dh * h + dh * dh * w);
  m->time_temp = f * (m->time_temp - dt * y);
  m->heat_temp = f * (m->heat_temp - dh * y);
  m->time = f * (t - dt * w);
  m->heat = f * (h - dh * w);
  m->weight = f * w;
  m->temp = f * y;
  m->temp_sq = f * m->temp_sq;
}

void take(TrendModel* m, double y) {
  m->weight += 1.0;
  m->temp += y;
  m->temp_sq += y * y;
}

struct Line {
  double slope;      // units per second
  double at_now;     // the fit's temperature at the latest sample, from the reference
  double slope_sq;   // the slope's squared standard error
  double at_now_sq;  // at_now's squared standard error
  double weight;
  double time_constant;
};

// The weighted least-squares line of a fit; false when it has too little.
bool line_of(const TrendFit& fit, double time_constant, Line* line) {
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
  if (!within(slope, -kSlopeBound, kSlopeBound)) {
    return false;
  }
  const double residual = fit.temp_sq - fit.temp * mean_temp - slope * covariance;
  const double variance = residual > 0.0 ? residual / (fit.weight - 2.0) : 0.0;
  line->slope = slope;
  line->at_now = mean_temp - slope * mean_time;
  line->slope_sq = variance / spread;
  line->at_now_sq = variance * (1.0 / fit.weight + mean_time * mean_time / spread);
  line->weight = fit.weight;
  line->time_constant = time_constant;
  return true;
}

// |a - b| <= k * error, without a square root: error_sq is error squared.
bool near(double a, double b, double k, double error_sq) {
  const double d = a - b;
  return d * d <= k * k * error_sq;
}

// The fits compared from the shortest up: the deciding one, and those that
// it and the model are held against.
struct Choice {
  Line decides;
  Line kept[kTrendFits];
  std::size_t kept_count;
};

bool choose(const TrendState& state, Choice* choice) {
  bool any = false;
  choice->kept_count = 0;
  double time_constant = kFirstTimeConstant;
  for (const TrendFit& fit : state.fits) {
    Line line{};
    const bool usable = line_of(fit, time_constant, &line);
    time_constant *= 2.0;
    if (!usable) {
      continue;
    }
    for (std::size_t i = 0; i < choice->kept_count; ++i) {
      const Line& shorter = choice->kept[i];
      if (!near(line.slope, shorter.slope, kAgreement, shorter.slope_sq) ||
          !near(line.at_now, shorter.at_now, kAgreement, shorter.at_now_sq)) {
        return any;
      }
    }
    if (line.weight >= kAgreeingWeight) {
      choice->kept[choice->kept_count++] = line;
    }
    choice->decides = line;
    any = true;
  }
  return any;
}

struct Model {
  double a;       // dy/dt = a + beta y
  double beta;    // below zero: heading for the plateau -a / beta
  double at_now;  // the model's temperature at the latest sample, from the reference
  double scale;   // the residual variance over the determinant
  double time_sq;
  double time_heat;
  double heat_sq;
};

bool model_of(const TrendModel& m, Model* model) {
  if (m.weight < kModelWeight) {
    return false;
  }
  const double mean_time = m.time / m.weight;
  const double mean_heat = m.heat / m.weight;
  const double mean_temp = m.temp / m.weight;
  const double tt = m.time_sq - m.time * mean_time;
  const double th = m.time_heat - m.time * mean_heat;
  const double hh = m.heat_sq - m.heat * mean_heat;
  const double ty = m.time_temp - m.time * mean_temp;
  const double hy = m.heat_temp - m.heat * mean_temp;
  const double yy = m.temp_sq - m.temp * mean_temp;
  const double determinant = tt * hh - th * th;
  if (!(determinant > 0.0)) {
    return false;
  }
  const double a = (hh * ty - th * hy) / determinant;
  const double beta = (tt * hy - th * ty) / determinant;
  const double residual = yy - a * ty - beta * hy;
  const double variance = residual > 0.0 ? residual / (m.weight - 3.0) : 0.0;
  model->a = a;
  model->beta = beta;
  model->at_now = mean_temp - a * mean_time - beta * mean_heat;
  model->scale = variance / determinant;
  model->time_sq = tt;
  model->time_heat = th;
  model->heat_sq = hh;
  return true;
}

// The model's rate at temperature y, and its squared standard error.
double rate_at(const Model& m, double y) { return m.a + m.beta * y; }
double rate_at_sq(const Model& m, double y) {
  return m.scale * (m.heat_sq + y * y * m.time_sq - 2.0 * y * m.time_heat);
}

// Whether the model sees the curve bend towards a plateau and agrees with
// the kept line fits: an exponentially weighted line of time constant tc
// through the model's curve has the slope r / (1 - x)^2 and, at the latest
// sample, the temperature y + (r / b) x^2 / (1 - x)^2, where r is the
// model's rate now, b = -beta and x = b tc.
bool model_holds(const Model& m, const Choice& choice) {
  const double b = -m.beta;
  if (!(b > 0.0) || !(b * b > kCurvature * kCurvature * m.scale * m.time_sq)) {
    return false;
  }
  const double rate = rate_at(m, m.at_now);
  // A time constant shorter than every kept line's can be checked by none:
  // a curve bent within a few samples is no chip's.
  if (choice.kept_count == 0 || b * choice.kept[0].time_constant > kModelLag) {
    return false;
  }
  for (std::size_t i = 0; i < choice.kept_count; ++i) {
    const Line& line = choice.kept[i];
    const double x = b * line.time_constant;
    if (x > kModelLag) {
      break;
    }
    const double lag = 1.0 / ((1.0 - x) * (1.0 - x));
    if (!near(line.slope, rate * lag, kModelAgreement, line.slope_sq) ||
        !near(line.at_now, m.at_now + (rate / b) * x * x * lag, kModelAgreement, line.at_now_sq)) {
      return false;
    }
  }
  return true;
}

// The model's sums for beta alone, its load and its start fitted out:
// beta = cross / spread. Zero for a model too small to say.
void course_sums(const TrendModel& m, double* cross, double* spread) {
  *cross = 0.0;
  *spread = 0.0;
  if (m.weight < kModelWeight) {
    return;
  }
  const double mean_time = m.time / m.weight;
  const double mean_heat = m.heat / m.weight;
  const double mean_temp = m.temp / m.weight;
  const double tt = m.time_sq - m.time * mean_time;
  if (!(tt > 0.0)) {
    return;
  }
  const double th = m.time_heat - m.time * mean_heat;
  const double hh = m.heat_sq - m.heat * mean_heat;
  const double ty = m.time_temp - m.time * mean_temp;
  const double hy = m.heat_temp - m.heat * mean_temp;
  const double s = hh - th * th / tt;
  const double c = hy - ty * th / tt;
  if (s > 0.0 && within(s, 0.0, kSumBound) && within(c, -kSumBound, kSumBound)) {
    *cross = c;
    *spread = s;
  }
}

// The time constant for the samples since a turn: one fit of them and of
// the earlier courses, each with a load of its own and the time constant
// shared, held towards the learned b0 as if b0 were known to kLearnedShare
// of itself (a ridge of least squares), so that a few seconds of samples
// keep what the earlier courses say and a minute of them corrects it.
// `noise` is the readings' variance.
double refined_b(const TrendState& state, double b0, double noise) {
  double cross = 0.0;
  double spread = 0.0;
  course_sums(state.model, &cross, &spread);
  cross = cross + state.phase_cross;
  spread = spread + state.phase_spread;
  const double ridge = noise / (kLearnedShare * kLearnedShare * b0 * b0);
  const double b = (ridge * b0 - cross) / (spread + ridge);
  return b > 0.0 && b < kSlopeBound ? b : b0;
}

// Keeps the time constant of a model that holds.
void learn(TrendState* state, const Model& m) {
  if (-m.beta < kSlopeBound) {
    state->learned_b = -m.beta;
  }
}

// Where the line gives no direction: falling if the reading's latest
// changes were kFallingSteps or more steps down in a row, from the reading
// before them to the latest at a rate past the flat band; else noisy. A
// driver that refreshes every few seconds gives the lines too few samples
// to see a fall begin, and its steps down say it at once.
TrendEstimate stepped_fall(const TrendState& state, double slope, std::int64_t time_ns) {
  if (state.run <= -kFallingSteps && state.refresh >= kSteppedRefresh) {
    const double span = seconds_between(time_ns, state.run_ns);
    const double rate =
        (static_cast<double>(state.reading) - static_cast<double>(state.run_from)) / span;
    if (rate < -kFlatRate) {
      return {TrendStatus::falling, rate, kNoEstimate};
    }
  }
  return {TrendStatus::noisy, slope, kNoEstimate};
}

// Writes nothing but the time constant it learns from a model that holds.
TrendEstimate estimate(TrendState* trend, std::int32_t limit, std::int64_t time_ns) {
  const TrendState& state = *trend;
  if (state.samples < kMinSamples ||
      static_cast<std::uint64_t>(state.last_ns) - static_cast<std::uint64_t>(state.first_ns) <
          kMinSpanNs) {
    return {TrendStatus::too_few, 0.0, kNoEstimate};
  }
  Choice choice{};
  if (!choose(state, &choice)) {
    return {TrendStatus::too_few, 0.0, kNoEstimate};
  }
  if (state.courses >= kPeriodicCourses) {
    Line periodic{};
    double tc = kFirstTimeConstant;
    for (std::size_t i = 0; i < kPeriodicFit; ++i) {
      tc *= 2.0;
    }
    if (line_of(state.fits[kPeriodicFit], tc, &periodic) && periodic.slope > kFlatRate &&
        periodic.slope * periodic.slope >=
            kPeriodicPrecision * kPeriodicPrecision * periodic.slope_sq) {
      const double elapsed = seconds_between(time_ns, state.last_ns);
      const double to_limit = static_cast<double>(limit) - state.reference;
      const double held = static_cast<double>(state.reading) - state.reference;
      const double now = periodic.at_now + periodic.slope * elapsed;
      const double seconds = (to_limit - now) / periodic.slope;
      if (seconds > 0.0) {
        return {TrendStatus::rising, periodic.slope, seconds};
      }
      if (held + state.step >= to_limit) {
        return {TrendStatus::rising, periodic.slope, 0.0};
      }
      return {TrendStatus::rising, periodic.slope, (to_limit - held) / periodic.slope};
    }
  }
  const Line& line = choice.decides;
  const double slope = line.slope;
  const bool settled = state.samples >= kSettledSamples;
  const double allowance =
      1.0 + (settled ? kSettledSmallSample : kSmallSample) / (line.weight - 2.0);
  // Fewer samples (a low rate) cannot give the lines' full precision in
  // the seconds a course lasts: the standard errors asked for scale down
  // with the weight, to kLeastPrecision.
  const double scaled =
      kPrecision * line.weight / (settled ? kSettledPreciseSamples : kPreciseSamples);
  const double least = settled ? kSettledPrecision : kLeastPrecision;
  const double needed = scaled < least ? least : (scaled > kPrecision ? kPrecision : scaled);
  const bool precise =
      line.weight >= kPreciseWeight && slope * slope >= needed * needed * line.slope_sq * allowance;
  if (!precise) {
    // No direction: flat if the band holds the slope with confidence.
    const double margin = kFlatRate - (slope < 0.0 ? -slope : slope);
    if (margin > 0.0 && margin * margin >= kFlatConfidence * kFlatConfidence * line.slope_sq) {
      return {TrendStatus::flat, slope, kNoEstimate};
    }
    return stepped_fall(state, slope, time_ns);
  }
  if (slope < kFlatRate && slope > -kFlatRate) {
    return {TrendStatus::flat, slope, kNoEstimate};
  }
  if (slope < 0.0) {
    // A chip cools with the time constant it heats with: a model that
    // holds on a fall is learned too.
    Model cooling{};
    if (model_of(state.model, &cooling) && model_holds(cooling, choice)) {
      learn(trend, cooling);
    }
    return {TrendStatus::falling, slope, kNoEstimate};
  }
  // Rising, as of the latest sample taken; a held sample is `elapsed`
  // seconds later.
  const double elapsed = seconds_between(time_ns, state.last_ns);
  const double to_limit = static_cast<double>(limit) - state.reference;
  const double now = line.at_now + slope * elapsed;
  const double held = static_cast<double>(state.reading) - state.reference;
  if (state.changes > 0 &&
      seconds_between(time_ns, state.changed_ns) > kHoldRefreshes * state.refresh &&
      now - held > kHeldSteps * state.step) {
    return stepped_fall(state, slope, time_ns);  // the reading should have moved by now
  }
  if (!near(line.at_now, state.last_y, kLatestAgreement, 0.5 * state.change_sq + line.at_now_sq)) {
    return stepped_fall(state, slope, time_ns);  // the latest reading is off the line
  }
  // A step down on a driver that refreshes rarely: the rise has ended,
  // whatever the lines still remember of it.
  if (state.run < 0 && state.refresh >= kSteppedRefresh) {
    return stepped_fall(state, slope, time_ns);
  }
  // The line's headroom over its slope, or the model's crossing time; 0 s
  // left only while the latest reading, one usual step on, is at the limit.
  double seconds = (to_limit - now) / slope;
  Model model{};
  const bool holds = model_of(state.model, &model) && model_holds(model, choice);
  if (holds) {
    learn(trend, model);
  }
  // Once earlier courses tell the time constant, their fit with this one's
  // is surer than this course's own model, which has its few samples alone.
  const bool shared = state.learned_b > 0.0 && state.turned != 0 &&
                      state.model.weight >= kModelWeight && state.phase_spread > 0.0;
  if (shared || (!holds && state.learned_b > 0.0 && state.turned != 0 &&
                 state.model.weight >= kModelWeight)) {
    // The course turned and the model began afresh: with the time constant
    // learned, y + b h rises in a line whose slope is b T_inf, fitted over
    // every sample since the turn.
    const TrendModel& m = state.model;
    const double mean_time = m.time / m.weight;
    const double b = refined_b(state, state.learned_b, 0.5 * state.change_sq);
    const double mean_u = (m.temp + b * m.heat) / m.weight;
    const double tt = m.time_sq - m.time * mean_time;
    const double tu = (m.time_temp + b * m.time_heat) - m.time * mean_u;
    const double uu =
        (m.temp_sq + 2.0 * b * m.heat_temp + b * b * m.heat_sq) - (m.temp + b * m.heat) * mean_u;
    if (tt > 0.0) {
      const double a = tu / tt;
      const double residual = uu - a * tu;
      const double a_sq = (residual > 0.0 ? residual / (m.weight - 2.0) : 0.0) / tt;
      const double y0 = mean_u - a * mean_time;
      const double y = y0 + (a - b * y0) * elapsed;
      const double at_limit = a - b * to_limit;
      const bool sure = at_limit * at_limit > kPlateauConfidence * kPlateauConfidence * a_sq;
      if (sure && at_limit < 0.0) {
        return {TrendStatus::levelling, slope, kNoEstimate};
      }
      const double ratio = b * (to_limit - y) / at_limit;
      if (sure && ratio > 0.0 && ratio < 1e300) {
        seconds = log_one_plus(ratio) / b;
      }
    }
  } else if (!holds && state.learned_b > 0.0 && state.turned != 0 &&
             line.time_constant * state.learned_b < kModelLag) {
    // A model held earlier and the course has turned since: the chip's
    // time constant outlasts a change of load, so the line through the new
    // course, at the rate it has now, places the new plateau (T_inf = T +
    // rate tau) and the crossing. Without a turn the course is the one the
    // model saw, and a model that stops holding on it was no bend: a ramp
    // read out of step with its driver's rows once held a model of a tiny
    // curvature for a while, which this path then stretched to three times
    // the line's seconds left.
    const double b = state.learned_b;
    const double x = b * line.time_constant;
    const double lag = (1.0 - x) * (1.0 - x);
    const double y = line.at_now - (slope / b) * x * x / lag + slope * elapsed;
    const double top = y + slope / b;
    if (top <= to_limit) {
      return {TrendStatus::levelling, slope, kNoEstimate};
    }
    const double ratio = (to_limit - y) / (top - to_limit);
    if (ratio > 0.0 && ratio < 1e300) {
      seconds = log_one_plus(ratio) / b;
    }
  }
  if (holds && !shared) {
    const double at_limit = rate_at(model, to_limit);
    const bool sure =
        at_limit * at_limit > kPlateauConfidence * kPlateauConfidence * rate_at_sq(model, to_limit);
    if (sure && at_limit < 0.0) {
      return {TrendStatus::levelling, slope, kNoEstimate};
    }
    if (sure && model.at_now < to_limit) {
      // tau ln((T_inf - T) / (T_inf - limit)) = ln(1 + x) / b, with
      // x = b (limit - T) / (the model's rate at the limit).
      const double b = -model.beta;
      const double x = b * (to_limit - model.at_now) / at_limit;
      if (x > 0.0 && x < 1e300) {
        seconds = log_one_plus(x) / b - elapsed;
      }
    } else if (sure) {
      seconds = 0.0;
    }
  }
  if (seconds > 0.0) {
    return {TrendStatus::rising, slope, seconds};
  }
  if (held + state.step >= to_limit) {
    return {TrendStatus::rising, slope, 0.0};
  }
  // The fit runs ahead of a reading still short of the limit: the headroom
  // from the reading itself.
  return {TrendStatus::rising, slope, (to_limit - held) / slope};
}

// Follows the smoothed temperature's extreme since the course last turned,
// and counts a turn once it has moved back from it by kSwingChanges usual
// changes.
void turn(TrendState* state, double sample) {
  double time_constant = kFirstTimeConstant;
  for (std::size_t i = 0; i < kSwingFit; ++i) {
    time_constant *= 2.0;
  }
  Line line{};
  if (!line_of(state->fits[kSwingFit], time_constant, &line)) {
    return;
  }
  const double y = line.at_now;
  if (state->swing == 0) {
    state->swing = 1;
    state->swing_from = y;
    state->swing_b = state->learned_b;
    course_sums(state->model, &state->swing_cross, &state->swing_spread);
    state->since_swing = TrendModel{};
    take(&state->since_swing, sample);
    return;
  }
  const double back = state->swing > 0 ? state->swing_from - y : y - state->swing_from;
  if (back < 0.0) {
    state->swing_from = y;
    state->swing_b = state->learned_b;
    course_sums(state->model, &state->swing_cross, &state->swing_spread);
    state->since_swing = TrendModel{};
    take(&state->since_swing, sample);
  } else if (back * back > kSwingChanges * kSwingChanges * 0.5 * state->change_sq) {
    // What the model learned after the extreme saw the turn as a bend:
    // the time constant is the one it had before.
    state->learned_b = state->swing_b;
    state->swing = -state->swing;
    state->swing_from = y;
    state->courses = state->courses + 1.0;
    // The course up to its extreme was one load: what it says of the time
    // constant joins the earlier courses'.
    state->phase_cross = state->phase_cross + state->swing_cross;
    state->phase_spread = state->phase_spread + state->swing_spread;
    state->swing_cross = 0.0;
    state->swing_spread = 0.0;
    // The model began afresh: a curve of one load fits it, a turn does not.
    state->model = state->since_swing;
    state->turned = 1;
  }
}

}  // namespace

void trend_begin(TrendState* state) {
  *state = TrendState{};
  state->magic = kTrendMagic;
}

TrendEstimate trend_add(TrendState* state, std::int32_t temperature, std::int32_t limit,
                        std::int64_t time_ns) {
  if (!is_state(*state)) {
    return {TrendStatus::invalid, 0.0, kNoEstimate};
  }
  if (temperature < 0 || limit < 0) {
    return {TrendStatus::no_reading, 0.0, kNoEstimate};
  }
  if (state->samples != 0) {
    if (time_ns <= state->seen_ns) {
      return {TrendStatus::invalid, 0.0, kNoEstimate};
    }
    if (static_cast<std::uint64_t>(time_ns) - static_cast<std::uint64_t>(state->seen_ns) >
        kTrendRestartNs) {
      trend_begin(state);
    }
  }
  // A change of the reading is taken at once; a repeat once the driver's
  // usual refresh has passed since the latest sample taken.
  bool taken = true;
  if (state->samples == 0) {
    state->reference = temperature;
    state->first_ns = time_ns;
    state->changed_ns = time_ns;
    state->run_ns = time_ns;
    state->run_from = temperature;
  } else if (temperature != state->reading) {
    const double interval = seconds_between(time_ns, state->changed_ns);
    const double counted = interval < kLongestRefresh ? interval : kLongestRefresh;
    const double jump = static_cast<double>(temperature) - static_cast<double>(state->reading);
    const double size = jump < 0.0 ? -jump : jump;
    if (state->changes == 0) {
      state->refresh = counted;
      state->step = size;
    } else {
      state->refresh = counted < state->refresh
                           ? counted
                           : state->refresh + (counted - state->refresh) * kRefreshShare;
      state->step = state->step + (size - state->step) * kStepShare;
    }
    if (state->changes < UINT32_MAX) {
      ++state->changes;
    }
    // A change the other way, or the first, begins a run of changes.
    const std::int32_t direction = jump < 0.0 ? -1 : 1;
    if (state->run == 0 || (state->run < 0) != (direction < 0)) {
      state->run = direction;
      state->run_ns = state->changed_ns;
      state->run_from = state->reading;
    } else if (state->run > INT32_MIN + 1 && state->run < INT32_MAX - 1) {
      state->run += direction;
    }
    state->changed_ns = time_ns;
  } else {
    // A reading stuck for kStuckRefreshes refreshes is no longer taken:
    // the lines keep the course they had until it moves again.
    taken = seconds_between(time_ns, state->last_ns) > kHoldRefreshes * state->refresh &&
            (state->changes == 0 ||
             seconds_between(time_ns, state->changed_ns) <= kStuckRefreshes * state->refresh);
  }
  state->reading = temperature;
  state->seen_ns = time_ns;
  if (taken) {
    const double y = static_cast<double>(temperature) - state->reference;
    if (state->samples != 0) {
      const double dt = seconds_between(time_ns, state->last_ns);
      double time_constant = kFirstTimeConstant;
      for (TrendFit& fit : state->fits) {
        advance(&fit, dt, time_constant);
        time_constant *= 2.0;
      }
      advance(&state->model, dt, 0.5 * (state->last_y + y) * dt);
      advance(&state->since_swing, dt, 0.5 * (state->last_y + y) * dt);
      const double f = fade(dt / kModelMemory);
      state->swing_cross = f * state->swing_cross;
      state->swing_spread = f * state->swing_spread;
      const double g = fade(dt / kCoursesMemory);
      state->phase_cross = g * state->phase_cross;
      state->phase_spread = g * state->phase_spread;
      state->courses = state->courses * fade(dt / kCourseMemory);
      const double change = y - state->last_y;
      state->change_sq =
          state->samples == 1
              ? change * change
              : state->change_sq + (change * change - state->change_sq) * kChangeShare;
    }
    for (TrendFit& fit : state->fits) {
      take(&fit, y);
    }
    take(&state->model, y);
    take(&state->since_swing, y);
    turn(state, y);
    state->last_ns = time_ns;
    state->last_y = y;
    if (state->samples < UINT32_MAX) {
      ++state->samples;
    }
  }
  return estimate(state, limit, time_ns);
}

}  // namespace kesp
