// SPDX-License-Identifier: Apache-2.0
// The governor of docs/reading.md, as the page has it (the build takes its
// block of C from the page), fed a load that stops below the limit and a
// chip heating towards a plateau below it, readings of families.h at 10 Hz.
// Prints, as the page quotes it (scripts/trend-figures writes it there), a
// table per trace of the moments the level changes; exits 1 if a trace
// leaves the level lowered for longer than the bound the page states.
// Usage: kesp_trend_governor_demo [--help]
#include <kesp_read.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "families.h"
#include "kesp_core/headroom_score.h"

namespace {
#include "governor_from_docs.inc"

// The page's frame call, which reads the device: compiled, not called here.
[[maybe_unused]] const auto kFrameCall = &governor_level;
}  // namespace

namespace {

using kesp::testing::Sample;

const char* name_of(std::int32_t status) {
  static const char* const kNames[] = {"RISING",     "FLAT",    "FALLING",    "NOISY",    "TOO_FEW",
                                       "NO_READING", "INVALID", "NOT_LOADED", "LEVELLING"};
  return status >= 0 && status <= KESP_TREND_LEVELLING ? kNames[status] : "?";
}

// Feeds the trace to a fresh governor; prints each change of level, and
// returns how long the level stayed below 3 after `calm_from` seconds.
double show(const char* title, const std::vector<Sample>& trace, double calm_from) {
  governor g{};
  governor_init(&g);
  std::printf(
      "%s\n\n| time | temperature | trend | seconds left | level |\n|---:|---:|---|---:|---:|\n",
      title);
  int level = g.level;
  double lowered_until = calm_from;
  for (const Sample& sample : trace) {
    kesp_reading reading{};
    reading.size = sizeof reading;
    reading.status = KESP_STATUS_READING;
    reading.temperature = sample.temperature;
    reading.limit = sample.limit;
    reading.headroom = sample.limit - sample.temperature;
    reading.score = kesp::headroom_to_score(sample.temperature, sample.limit);
    reading.time_ns = sample.time_ns;
    const int now = governor_update(&g, &reading);
    const double t = static_cast<double>(sample.time_ns - kesp::testing::kOrigin) / 1e9;
    if (now != level) {
      char left[24] = "-";
      if (std::isfinite(g.trend.seconds_left)) {
        (void)std::snprintf(left, sizeof left, "%.0f s", g.trend.seconds_left);
      }
      std::printf("| %.1f s | %.1f °C | %s | %s | %d to %d |\n", t, sample.temperature / 1000.0,
                  name_of(g.trend.status), left, level, now);
      level = now;
    }
    if (now < 3 && t > lowered_until) {
      lowered_until = t;
    }
  }
  std::printf("\n");
  return lowered_until - calm_from;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(
        "usage: %s\n"
        "The governor of docs/reading.md on a load that stops and on a plateau below the limit:\n"
        "a table per trace of the moments its level changes; exit 1 if it stays lowered too "
        "long.\n",
        argv[0]);
    return 0;
  }
  if (argc != 1) {
    (void)std::fprintf(stderr, "%s: no arguments but --help (got '%s')\n", argv[0], argv[1]);
    return 2;
  }
  namespace t = kesp::testing;
  // 0.5 degrees a second from 40 stopping at 75, 10 below the limit (score
  // 5), at 70 s.
  const double stopped_for = show(
      "A load that stops: 0.5 °C/s from 40 °C, stopping at 75 °C (10 °C below the limit) at "
      "70 s, then steady for 300 s; Gaussian noise of 0.3 °C, read at 10 Hz.",
      t::stop(0.5, t::Schedule{10.0}, 0.3, 10.0, 21), 70.0);
  // Towards 79 degrees (6 below the limit, score 3) with a time constant of
  // 60 s: within 1 degree of it after 60 ln(34) = 212 s.
  const double plateau_for = show(
      "A plateau below the limit: heating from 45 °C towards 79 °C (6 °C below the limit) with a "
      "time constant of 60 s, for 600 s; Gaussian noise of 0.3 °C, read at 10 Hz.",
      t::plateau(60.0, 79.0, t::Schedule{10.0}, 0.3, 22, 600.0), 0.0);
  // The level comes back one step each 10 s: three steps take 30 s from the
  // moment the trend stops counting down.
  bool met = true;
  if (stopped_for > 45.0) {
    (void)std::fprintf(stderr, "FAIL  the level stayed lowered %.1f s after the stop\n",
                       stopped_for);
    met = false;
  }
  if (plateau_for > 212.0) {
    (void)std::fprintf(stderr,
                       "FAIL  the level stayed lowered until %.1f s, within 1 °C of the plateau\n",
                       plateau_for);
    met = false;
  }
  return met ? 0 : 1;
}
