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
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "usage: %s\n"
        "The trend's accuracy on each family of synthetic traces: a table per family; exit 1 if\n"
        "any case falls short of its bound.\n",
        argv[0]);
    return 0;
  }
  if (argc != 1) {
    (void)std::fprintf(stderr, "%s: no arguments but --help (got '%s')\n", argv[0], argv[1]);
    return 2;
  }
  ramps();
  stops();
  plateaus_below();
  plateaus_above();
  staircases();
  flats();
  for (const std::string& failure : failures) {
    (void)std::fprintf(stderr, "FAIL  %s\n", failure.c_str());
  }
  return failures.empty() ? 0 : 1;
}
