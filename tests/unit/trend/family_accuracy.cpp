// SPDX-License-Identifier: Apache-2.0
// The trend's accuracy on every family of families.h, through
// libkesp_read.so's C interface, against the truth each trace knows. Prints
// a table per family (Markdown, as docs/reading.md quotes it) and exits 1
// if any case falls short of its bound, naming it.
//
// A sample counts where the true seconds left lie between 20 and 300; an
// estimate (a finite seconds_left) is right within 15 % of the truth or
// 2 s, whichever is larger.
// Usage: kesp_trend_family_accuracy [--help]
#include <kesp_read.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "baselines.h"
#include "curves.h"
#include "families.h"

namespace {

using kesp::testing::Flat;
using kesp::testing::Sample;
using kesp::testing::Schedule;

constexpr int kTraces = 20;  // per case, each with its own seed

bool right(double estimate, double truth) {
  return std::fabs(estimate - truth) <= std::max(0.15 * truth, 2.0);
}

double percent(long part, long whole) {
  return whole == 0 ? 100.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

double median(std::vector<double> values) {
  if (values.empty()) {
    return NAN;
  }
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                   values.end());
  return values[values.size() / 2];
}

// 12,345
std::string count(long n) {
  std::string digits = std::to_string(n);
  for (long i = static_cast<long>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(static_cast<std::size_t>(i), ",");
  }
  return digits;
}

std::vector<std::string> failures;

void bound(bool met, const std::string& what) {
  if (!met) {
    failures.push_back(what);
  }
}

// Feeds a trace to a fresh trend, calling seen(sample, seconds_left) after
// each sample.
template <typename Seen>
void feed(const std::vector<Sample>& trace, Seen&& seen) {
  kesp_trend trend;
  kesp_trend_init(&trend, sizeof trend);
  for (const Sample& sample : trace) {
    kesp_trend_add(&trend, sample.temperature, sample.limit, sample.time_ns);
    seen(sample, trend.seconds_left);
  }
}

// The counted samples of traces that reach the limit.
struct Counted {
  long samples = 0;
  long estimated = 0;
  long right = 0;
  std::vector<double> ratios;  // estimate / truth

  void add(const Sample& sample, double seconds_left) {
    if (!(sample.truth >= 20.0 && sample.truth <= 300.0)) {
      return;
    }
    ++samples;
    if (std::isfinite(seconds_left)) {
      ++estimated;
      this->right += ::right(seconds_left, sample.truth) ? 1 : 0;
      ratios.push_back(seconds_left / sample.truth);
    }
  }
};

template <typename Trace>
Counted counted(Trace&& trace_of) {
  Counted c;
  for (int i = 0; i < kTraces; ++i) {
    feed(trace_of(static_cast<std::uint64_t>(i)),
         [&c](const Sample& s, double seconds_left) { c.add(s, seconds_left); });
  }
  return c;
}

void ramps() {
  std::printf(
      "Straight ramps from 30 °C, Gaussian noise of 0.3 °C, %d traces a case. Bounds: at least 98 "
      "%% "
      "of the estimates right; at least 80 %% of all samples right up to 1 °C a second.\n\n"
      "| ramp | samples | with an estimate | right, of the estimates | right, of all |\n"
      "|---|---:|---:|---:|---:|\n",
      kTraces);
  struct Case {
    std::string name;
    double rate;
    Schedule schedule;
  };
  std::vector<Case> cases;
  for (const double hz : {4.0, 10.0}) {
    for (const double rate : {0.1, 0.2, 0.5, 1.0, 2.0}) {
      char name[48];
      (void)std::snprintf(name, sizeof name, "%g °C/s, %g Hz", rate, hz);
      cases.push_back({name, rate, Schedule{hz}});
    }
  }
  cases.push_back({"0.3 °C/s, 1 Hz", 0.3, Schedule{1.0}});
  cases.push_back({"0.3 °C/s, 60 Hz", 0.3, Schedule{60.0}});
  cases.push_back({"0.3 °C/s, 10 Hz, intervals ±30 %", 0.3, Schedule{10.0, 0.3}});
  cases.push_back({"0.3 °C/s, 10 Hz, a 5 s gap at 60 s", 0.3, Schedule{10.0, 0.0, 60.0, 5.0}});
  for (const Case& k : cases) {
    const Counted c = counted([&k](std::uint64_t i) {
      return kesp::testing::ramp(k.rate, k.schedule, 0.3, 0x7a3e0000U + i * 31U);
    });
    std::printf("| %s | %s | %.1f %% | %.1f %% | %.1f %% |\n", k.name.c_str(),
                count(c.samples).c_str(), percent(c.estimated, c.samples),
                percent(c.right, c.estimated), percent(c.right, c.samples));
    bound(percent(c.right, c.estimated) >= 98.0, "ramp " + k.name + ": right, of the estimates");
    bound(k.rate > 1.0 || percent(c.right, c.samples) >= 80.0,
          "ramp " + k.name + ": right, of all");
  }
}

void stops() {
  std::printf(
      "\nRamps from 40 °C that stop below the 85 °C limit and stay there for 300 s, Gaussian noise "
      "of 0.1 and 0.3 °C, at 4 and 10 Hz, %d traces of each. Bounds: no finite estimate later than "
      "30 s after the stop; at most 3 %% of the samples after it finite.\n\n"
      "| ramp, stopping | samples after the stop | finite | the last finite, after the stop |\n"
      "|---|---:|---:|---:|\n",
      kTraces / 2);
  for (const double rate : {0.3, 1.0}) {
    for (const double below : {2.0, 5.0, 10.0}) {
      long after = 0;
      long finite = 0;
      double last = -1.0;
      std::uint64_t seed = 0x5709000U + static_cast<std::uint64_t>(rate * 10.0 + below) * 1000U;
      for (const double sigma : {0.1, 0.3}) {
        for (const double hz : {4.0, 10.0}) {
          for (int i = 0; i < kTraces / 2; ++i) {
            feed(kesp::testing::stop(rate, Schedule{hz}, sigma, below, ++seed),
                 [&](const Sample& s, double seconds_left) {
                   if (s.since_stop >= 0.0) {
                     ++after;
                     if (std::isfinite(seconds_left)) {
                       ++finite;
                       last = std::max(last, s.since_stop);
                     }
                   }
                 });
          }
        }
      }
      char name[48];
      (void)std::snprintf(name, sizeof name, "%g °C/s, %g °C below", rate, below);
      char last_text[24] = "none";
      if (last >= 0.0) {
        (void)std::snprintf(last_text, sizeof last_text, "%.1f s", last);
      }
      std::printf("| %s | %s | %.2f %% | %s |\n", name, count(after).c_str(),
                  percent(finite, after), last_text);
      bound(last <= 30.0, std::string("stop ") + name + ": the last finite estimate");
      bound(percent(finite, after) <= 3.0, std::string("stop ") + name + ": finite after the stop");
    }
  }
}

void plateaus_below() {
  std::printf(
      "\nHeating from 45 °C towards a plateau at 82 °C, 3 °C below the limit, for five time "
      "constants, at 5 Hz, Gaussian noise of 0.3 °C, %d traces a case: the truth is never. Bounds: "
      "no finite estimate once within 1 °C of the plateau; at most 35 %% of the samples finite; "
      "none under 15 s.\n\n"
      "| time constant | samples | finite | finite within 1 °C of the plateau | the shortest |\n"
      "|---:|---:|---:|---:|---:|\n",
      kTraces);
  for (const double tau : {30.0, 60.0, 120.0, 300.0}) {
    long samples = 0;
    long finite = 0;
    long near = 0;
    double shortest = kesp::testing::kNever;
    for (int i = 0; i < kTraces; ++i) {
      feed(kesp::testing::plateau(
               tau, 82.0, Schedule{5.0}, 0.3,
               0x91a70000U + static_cast<std::uint64_t>(tau) * 100U + static_cast<std::uint64_t>(i),
               5.0 * tau),
           [&](const Sample& s, double seconds_left) {
             ++samples;
             if (std::isfinite(seconds_left)) {
               ++finite;
               shortest = std::min(shortest, seconds_left);
               near += 82.0 - s.true_temperature <= 1.0 ? 1 : 0;
             }
           });
    }
    char shortest_text[24] = "none";
    if (std::isfinite(shortest)) {
      (void)std::snprintf(shortest_text, sizeof shortest_text, "%.1f s", shortest);
    }
    std::printf("| %g s | %s | %.1f %% | %s | %s |\n", tau, count(samples).c_str(),
                percent(finite, samples), count(near).c_str(), shortest_text);
    const std::string name = "plateau below, tau " + std::to_string(static_cast<int>(tau));
    bound(near == 0, name + ": finite within 1 °C of the plateau");
    bound(percent(finite, samples) <= 35.0, name + ": finite");
    bound(shortest >= 15.0, name + ": the shortest estimate");
  }
}

void plateaus_above() {
  std::printf(
      "\nHeating from 45 °C towards a plateau at 90 °C, 5 °C past the limit, until the limit, at 5 "
      "Hz, "
      "Gaussian noise of 0.3 °C, %d traces a case. Bounds: at least 25 %% of the counted samples "
      "right; the median estimate at least 0.7 of the truth.\n\n"
      "| time constant | samples | with an estimate | right, of all | median estimate / truth |\n"
      "|---:|---:|---:|---:|---:|\n",
      kTraces);
  for (const double tau : {30.0, 60.0, 120.0, 300.0}) {
    const Counted c = counted([tau](std::uint64_t i) {
      return kesp::testing::plateau(tau, 90.0, Schedule{5.0}, 0.3,
                                    0xab0e0000U + static_cast<std::uint64_t>(tau) * 100U + i, 1e9);
    });
    const double m = median(c.ratios);
    std::printf("| %g s | %s | %.1f %% | %.1f %% | %.2f |\n", tau, count(c.samples).c_str(),
                percent(c.estimated, c.samples), percent(c.right, c.samples), m);
    const std::string name = "plateau past, tau " + std::to_string(static_cast<int>(tau));
    bound(percent(c.right, c.samples) >= 25.0, name + ": right, of all");
    bound(m >= 0.7, name + ": the median estimate");
  }
}

void staircases() {
  std::printf(
      "\nA driver refreshing every 1, 2 or 5 s in whole degrees on a true ramp from 30 °C, sampled "
      "at 4 Hz, %d traces a case. Bounds: at least 88 %% of the estimates right, 93 %% where a "
      "refresh moves the truth by at most 1 °C; the median estimate 0.95 to 1.05 of the truth.\n\n"
      "| ramp, refresh | samples | with an estimate | right, of the estimates | median estimate / "
      "truth |\n"
      "|---|---:|---:|---:|---:|\n",
      kTraces);
  for (const double rate : {0.05, 0.1, 0.2, 0.5}) {
    for (const double refresh : {1.0, 2.0, 5.0}) {
      const Counted c = counted([rate, refresh](std::uint64_t i) {
        return kesp::testing::staircase(
            rate, refresh, 4.0,
            0x57a10000U + static_cast<std::uint64_t>(rate * 100.0 + refresh) * 100U + i);
      });
      const double m = median(c.ratios);
      char name[48];
      (void)std::snprintf(name, sizeof name, "%g °C/s, every %g s", rate, refresh);
      std::printf("| %s | %s | %.1f %% | %.1f %% | %.3f |\n", name, count(c.samples).c_str(),
                  percent(c.estimated, c.samples), percent(c.right, c.estimated), m);
      const double needed = rate * refresh <= 1.0 ? 93.0 : 88.0;
      bound(percent(c.right, c.estimated) >= needed,
            std::string("staircase ") + name + ": right, of the estimates");
      bound(m >= 0.95 && m <= 1.05, std::string("staircase ") + name + ": the median estimate");
    }
  }
}

void flats() {
  std::printf(
      "\nFlat at 70 °C for 10 minutes, Gaussian noise of 0.5 °C, at 4 and 10 Hz, %d traces of "
      "each. "
      "Bound: finite estimates on at most 0.1 %% of the samples.\n\n"
      "| trace | samples | finite |\n"
      "|---|---:|---:|\n",
      kTraces / 2);
  const struct {
    Flat kind;
    const char* name;
  } kinds[] = {{Flat::noise, "the noise alone"},
               {Flat::whole_degrees, "in whole degrees"},
               {Flat::spikes, "a +5 °C single-sample spike every 10 s"}};
  for (const auto& kind : kinds) {
    long samples = 0;
    long finite = 0;
    std::uint64_t seed = 0xf1a70000U + static_cast<std::uint64_t>(kind.kind) * 1000U;
    for (const double hz : {4.0, 10.0}) {
      for (int i = 0; i < kTraces / 2; ++i) {
        feed(kesp::testing::flat(kind.kind, hz, ++seed), [&](const Sample&, double seconds_left) {
          ++samples;
          finite += std::isfinite(seconds_left) ? 1 : 0;
        });
      }
    }
    std::printf("| %s | %s | %.2f %% |\n", kind.name, count(samples).c_str(),
                percent(finite, samples));
    bound(percent(finite, samples) <= 0.1, std::string("flat, ") + kind.name + ": finite");
  }
}

// The curves of curves.h, kesp beside the two regressions. Right here is
// within 25 % of the truth (1 s under 4 s), over the samples whose truth in
// the current load phase lies within 600 s.
using kesp::testing::CurveSample;
using kesp::testing::Said;

bool right_on_curve(double estimate, double truth) {
  return std::fabs(estimate - truth) <= (truth < 4.0 ? 1.0 : 0.25 * truth);
}

struct Tally {
  long samples = 0;
  long counted = 0;
  long estimated = 0;
  long right = 0;
  std::vector<double> ratios;
  long never = 0;  // the phase's plateau below the limit and the truth never
  long never_finite = 0;
  long zero_far = 0;  // RISING with 0 s, the truth over 4 s, the reading over 1 °C below
  long cooling = 0;   // the true rate below the flat band, after the throttle
  long cooling_falling = 0;
  std::vector<double> reactions;  // a trace's seconds from its event to what it waits for
};

enum class Reaction { none, right_stretch, falling };

constexpr double kNoReaction = 1e9;

// Feeds one trace to `said` (sample -> Said) and adds it to the tally.
template <typename Estimator>
void tally_trace(const std::vector<CurveSample>& trace, Reaction reaction, Estimator&& said,
                 Tally* tally) {
  double reacted = kNoReaction;
  double stretch_from = -1.0;
  double followed = -1.0;  // seconds after the event the trace goes on
  for (const CurveSample& s : trace) {
    followed = s.since_event;
    const Said e = said(s);
    ++tally->samples;
    const bool finite = std::isfinite(e.seconds);
    const bool counted = s.truth > 0.0 && s.truth <= 600.0;
    const bool is_right = finite && counted && right_on_curve(e.seconds, s.truth);
    if (counted) {
      ++tally->counted;
      if (finite) {
        ++tally->estimated;
        tally->right += is_right ? 1 : 0;
        tally->ratios.push_back(e.seconds / s.truth);
      }
    }
    if (s.phase_below && !std::isfinite(s.truth) &&
        s.true_temperature < kesp::testing::kLimitDegrees) {
      ++tally->never;
      tally->never_finite += finite ? 1 : 0;
    }
    if (e.rising && e.seconds == 0.0 && s.truth > 4.0 &&
        s.temperature < s.limit - static_cast<std::int32_t>(kesp::testing::kUnitsPerDegree)) {
      ++tally->zero_far;
    }
    if (s.since_event >= 0.0 && s.rate < -0.01) {
      ++tally->cooling;
      tally->cooling_falling += e.falling ? 1 : 0;
    }
    if (s.since_event < 0.0 || reacted < kNoReaction) {
      continue;
    }
    if (reaction == Reaction::falling && e.falling) {
      reacted = s.since_event;
    } else if (reaction == Reaction::right_stretch) {
      if (!is_right) {
        stretch_from = -1.0;
      } else if (stretch_from < 0.0) {
        stretch_from = s.since_event;
      } else if (s.since_event - stretch_from >= 3.0) {
        reacted = stretch_from;
      }
    }
  }
  // A trace that ends within 15 s of its event says nothing of the reaction.
  if (reaction != Reaction::none && followed >= 15.0) {
    tally->reactions.push_back(reacted);
  }
}

struct CurveCase {
  std::string name;
  Reaction reaction;
  std::vector<std::vector<CurveSample>> traces;
};

const char* const kEstimators[] = {"kesp", "30 s regression", "10 s regression"};

std::array<Tally, 3> tally_case(const CurveCase& k) {
  std::array<Tally, 3> tallies;
  for (const std::vector<CurveSample>& trace : k.traces) {
    kesp_trend trend;
    kesp_trend_init(&trend, sizeof trend);
    tally_trace(
        trace, k.reaction,
        [&trend](const CurveSample& s) {
          const std::int32_t status = kesp_trend_add(&trend, s.temperature, s.limit, s.time_ns);
          return Said{status == KESP_TREND_RISING, status == KESP_TREND_FALLING,
                      trend.seconds_left};
        },
        tallies.data());
    for (std::size_t b = 1; b < 3; ++b) {
      kesp::testing::Regression regression(b == 1 ? 30.0 : 10.0);
      tally_trace(
          trace, k.reaction,
          [&regression](const CurveSample& s) {
            return regression.add(s.time_ns, s.temperature, s.limit);
          },
          &tallies[b]);
    }
  }
  return tallies;
}

std::string seconds_text(const std::vector<double>& reactions) {
  if (reactions.empty()) {
    return "-";
  }
  const double worst = *std::max_element(reactions.begin(), reactions.end());
  char text[48];
  if (median(reactions) >= kNoReaction) {
    (void)std::snprintf(text, sizeof text, "never in %zu", reactions.size());
  } else if (worst >= kNoReaction) {
    (void)std::snprintf(
        text, sizeof text, "%.1f s, never in %ld", median(reactions),
        static_cast<long>(std::count(reactions.begin(), reactions.end(), kNoReaction)));
  } else {
    (void)std::snprintf(text, sizeof text, "%.1f s, %.1f s", median(reactions), worst);
  }
  return text;
}

std::string percent_text(long part, long whole) {
  if (whole == 0) {
    return "-";
  }
  char text[24];
  (void)std::snprintf(text, sizeof text, "%.1f %%", percent(part, whole));
  return text;
}

std::vector<CurveCase> curve_cases(int traces, std::uint64_t seed) {
  namespace t = kesp::testing;
  auto many = [traces, seed](std::uint64_t family, auto&& trace_of) {
    std::vector<std::vector<CurveSample>> out;
    out.reserve(static_cast<std::size_t>(traces));
    for (int i = 0; i < traces; ++i) {
      out.push_back(trace_of(seed * 1000003U + family * 10007U + static_cast<std::uint64_t>(i)));
    }
    return out;
  };
  std::vector<CurveCase> cases;
  cases.push_back({"stepped driver levelling 1-5 °C below", Reaction::none,
                   many(1, [](std::uint64_t s) { return t::stepped_plateau(s); })});
  cases.back().traces.push_back(
      t::sample_curve(t::Driver{5.0, true, 0.0}, 4.0, 600.0, 1,
                      [](double time) { return t::first_order(45.0, 82.0, 60.0, 0.0, time); }));
  cases.push_back({"two time constants, crossing", Reaction::none,
                   many(2, [](std::uint64_t s) { return t::two_time_constants(s); })});
  for (const double hz : {10.0, 4.0, 2.0}) {
    char name[48];
    (void)std::snprintf(name, sizeof name, "game load 60 s / 30 s, %g Hz", hz);
    cases.push_back(
        {name, Reaction::none, many(3, [hz](std::uint64_t s) { return t::game_load(s, hz); })});
  }
  cases.push_back({"heat, cool, heat again", Reaction::right_stretch,
                   many(4, [](std::uint64_t s) { return t::heat_cool_heat(s); })});
  cases.push_back({"cooling after a throttle, whole degrees", Reaction::falling,
                   many(5, [](std::uint64_t s) { return t::throttled_cooling(s); })});
  cases.push_back({"sawtooth on a rising mean", Reaction::none,
                   many(6, [](std::uint64_t s) { return t::rising_sawtooth(s); })});
  for (const double hz : {10.0, 4.0, 2.0}) {
    char name[48];
    (void)std::snprintf(name, sizeof name, "a sensor stuck for 60 s, %g Hz", hz);
    cases.push_back({name, Reaction::right_stretch,
                     many(7, [hz](std::uint64_t s) { return t::stuck_sensor(s, hz); })});
  }
  return cases;
}

void curves(int traces, std::uint64_t seed) {
  std::printf(
      "\nThe curves a phone follows, %d seeded traces a case (seed %llu), kesp beside an "
      "unweighted "
      "least-squares regression over the last 30 s and the last 10 s (the headroom from the "
      "latest reading over its slope while it rises). Right is within 25 %% of the true time to "
      "the limit (1 s under 4 s), over the samples whose truth in the current load phase lies "
      "within 600 s (counted). Finite: of the samples whose phase levels off below the limit. The "
      "reaction: median and worst of the traces, from the reheat or the resumption to the first 3 "
      "s of right estimates, or from the throttle to the first FALLING. Bounds: kesp right on at "
      "least 0.9 of the better regression's share of the counted; finite at most half as often "
      "as the better regression, or on 1 %%; no 0 s left more than 1 °C below the limit with "
      "the truth over 4 s; FALLING on half of a cooling's samples below -10 m°C/s; the reaction "
      "within 15 s.\n\n"
      "| case | estimator | counted | with an estimate | right, of the estimates | right, of the "
      "counted | median estimate / truth | finite, below the limit | 0 s far below | FALLING, "
      "cooling | reaction |\n"
      "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n",
      traces, static_cast<unsigned long long>(seed));
  for (const CurveCase& k : curve_cases(traces, seed)) {
    const std::array<Tally, 3> tallies = tally_case(k);
    for (std::size_t e = 0; e < 3; ++e) {
      const Tally& c = tallies[e];
      std::string ratio = "-";
      if (!c.ratios.empty()) {
        char text[16];
        (void)std::snprintf(text, sizeof text, "%.2f", median(c.ratios));
        ratio = text;
      }
      std::printf(
          "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
          e == 0 ? k.name.c_str() : "", kEstimators[e], count(c.counted).c_str(),
          percent_text(c.estimated, c.counted).c_str(), percent_text(c.right, c.estimated).c_str(),
          percent_text(c.right, c.counted).c_str(), ratio.c_str(),
          percent_text(c.never_finite, c.never).c_str(), count(c.zero_far).c_str(),
          percent_text(c.cooling_falling, c.cooling).c_str(), seconds_text(c.reactions).c_str());
    }
    const Tally& kesp = tallies[0];
    const double better_right = std::max(percent(tallies[1].right, tallies[1].counted),
                                         percent(tallies[2].right, tallies[2].counted));
    bound(kesp.counted == 0 || percent(kesp.right, kesp.counted) >= 0.9 * better_right,
          k.name + ": right, of the counted");
    const double better_finite = std::min(percent(tallies[1].never_finite, tallies[1].never),
                                          percent(tallies[2].never_finite, tallies[2].never));
    bound(kesp.never == 0 ||
              percent(kesp.never_finite, kesp.never) <= std::max(0.5 * better_finite, 1.0),
          k.name + ": finite below the limit");
    bound(kesp.zero_far == 0, k.name + ": 0 s left far below the limit");
    bound(kesp.cooling == 0 || percent(kesp.cooling_falling, kesp.cooling) >= 50.0,
          k.name + ": FALLING, cooling");
    bound(k.reaction != Reaction::right_stretch ||
              *std::max_element(kesp.reactions.begin(), kesp.reactions.end()) <= 15.0,
          k.name + ": the reaction");
  }
}

}  // namespace

// A count from 1 to 100000, or 0 for a bad one.
long option_number(const char* text) {
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && n >= 1 && n <= 100000 ? n : 0;
}

int main(int argc, char** argv) {
  int traces = 40;
  std::uint64_t seed = 1;
  bool curves_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::printf(
          "usage: %s [--traces N] [--seed N] [--curves]\n"
          "The trend's accuracy on each family of synthetic traces: a table per family; exit 1 if\n"
          "any case falls short of its bound. --traces and --seed set the curves' traces a case\n"
          "(40) and their seed (1), for a wider sweep; --curves prints the curves alone.\n",
          argv[0]);
      return 0;
    }
    if (arg == "--curves") {
      curves_only = true;
    } else if ((arg == "--traces" || arg == "--seed") && i + 1 < argc &&
               option_number(argv[i + 1]) != 0) {
      if (arg == "--traces") {
        traces = static_cast<int>(option_number(argv[++i]));
      } else {
        seed = static_cast<std::uint64_t>(option_number(argv[++i]));
      }
    } else {
      (void)std::fprintf(stderr, "%s: no option '%.40s' (--help says which there are)\n", argv[0],
                         argv[i]);
      return 2;
    }
  }
  if (!curves_only) {
    ramps();
    stops();
    plateaus_below();
    plateaus_above();
    staircases();
    flats();
  }
  curves(traces, seed);
  for (const std::string& failure : failures) {
    (void)std::fprintf(stderr, "FAIL  %s\n", failure.c_str());
  }
  return failures.empty() ? 0 : 1;
}
