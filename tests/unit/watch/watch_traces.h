// SPDX-License-Identifier: Apache-2.0
// The readings the watcher's tests and its test vectors are made of: named
// traces, each a rise dwell and a list of readings (status, score, time),
// from fixed steps and from a seeded walk, the same on every platform.
#ifndef KESP_TESTS_WATCH_TRACES_H
#define KESP_TESTS_WATCH_TRACES_H

#include <kesp_read.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kesp::testing {

constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kSecond = 1000 * kMs;

struct WatchSample {
  std::int32_t status;
  std::int32_t score;
  std::int64_t time_ns;
};

struct WatchTrace {
  std::string name;
  std::int64_t dwell_ns;
  std::vector<WatchSample> samples;
};

// A sample as the reading a watcher is given: the fields it reads set, the
// others zero.
inline kesp_reading reading_of(const WatchSample& sample) {
  kesp_reading reading{};
  reading.size = sizeof reading;
  reading.status = sample.status;
  reading.score = sample.score;
  reading.time_ns = sample.time_ns;
  return reading;
}

// splitmix64, for the walk.
class Walk {
 public:
  explicit Walk(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27U)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31U);
  }
  // Uniform in [0, n).
  std::int64_t below(std::int64_t n) {
    return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(n));
  }

 private:
  std::uint64_t state_;
};

// `count` readings at a period from `start`: the scores of `scores`, each
// held for `each` readings, all READING.
inline void steps(WatchTrace* trace, std::int64_t start, std::int64_t period, int each,
                  std::initializer_list<std::int32_t> scores) {
  std::int64_t t = start + static_cast<std::int64_t>(trace->samples.size()) * period;
  for (const std::int32_t score : scores) {
    for (int i = 0; i < each; ++i) {
      trace->samples.push_back({KESP_STATUS_READING, score, t});
      t += period;
    }
  }
}

// A walk of `count` readings at irregular intervals up to `max_gap`: the
// score moves by -2 to +2 within the bands, and about one reading in 40 has
// a failure's status (or, now and then, a status of a later library).
inline WatchTrace walk(const char* name, std::uint64_t seed, std::int64_t dwell_ns, int count,
                       std::int64_t max_gap) {
  WatchTrace trace{name, dwell_ns, {}};
  Walk w(seed);
  std::int64_t t = 5000 * kSecond;
  std::int32_t score = 5;
  for (int i = 0; i < count; ++i) {
    t += 1 + w.below(max_gap);
    score += static_cast<std::int32_t>(w.below(5)) - 2;
    score = score < -2 ? -2 : (score > 9 ? 9 : score);
    const std::int64_t roll = w.below(80);
    std::int32_t status = KESP_STATUS_READING;
    if (roll < 2) {
      status = static_cast<std::int32_t>(KESP_STATUS_MISSING + w.below(7));
    } else if (roll == 2) {
      status = 40 + static_cast<std::int32_t>(w.below(2));
    }
    trace.samples.push_back({status, status == KESP_STATUS_READING ? score : 0, t});
  }
  return trace;
}

// Every trace of the vectors, in order.
inline std::vector<WatchTrace> watch_traces() {
  std::vector<WatchTrace> traces;
  const std::int64_t origin = 1000 * kSecond;
  const std::int64_t tenth = 100 * kMs;
  {
    // Steady, then a drop reported at once and a rise only after 1.5 s.
    WatchTrace t{"drop_then_rise", 1500 * kMs, {}};
    steps(&t, origin, tenth, 10, {5, 3});
    steps(&t, origin, tenth, 20, {7});
    steps(&t, origin, tenth, 5, {9});  // a 0.5 s blip: no rise to 9
    steps(&t, origin, tenth, 20, {8});
    traces.push_back(t);
  }
  {
    // Up from -2 in one go: the rise is reported as the highest score that
    // has held, while a reading below some scores restarts theirs.
    WatchTrace t{"stepped_rise", 1000 * kMs, {}};
    steps(&t, origin, tenth, 3, {-2, 9, 9, 6, 9, 9, 9});
    steps(&t, origin, tenth, 12, {9});
    traces.push_back(t);
  }
  {
    // Changes of status, reported at once with score 0, a repeated failure
    // that is nothing, a status this library does not name, and the
    // reading's return.
    WatchTrace t{"statuses", 1000 * kMs, {}};
    const std::int32_t s[] = {KESP_STATUS_MISSING,
                              KESP_STATUS_MISSING,
                              KESP_STATUS_READING,
                              KESP_STATUS_READING,
                              KESP_STATUS_NEGATIVE,
                              KESP_STATUS_NO_NUMBER,
                              KESP_STATUS_NO_NUMBER,
                              42,
                              42,
                              KESP_STATUS_READING,
                              KESP_STATUS_READING,
                              KESP_STATUS_REFUSED};
    std::int64_t time = origin;
    for (const std::int32_t status : s) {
      t.samples.push_back({status, status == KESP_STATUS_READING ? 6 : 0, time});
      time += tenth;
    }
    traces.push_back(t);
  }
  {
    // A dwell of 0: a rise is reported on the reading that shows it.
    WatchTrace t{"no_dwell", 0, {}};
    steps(&t, origin, tenth, 2, {4, 6, 5, 9, -2, 0});
    traces.push_back(t);
  }
  {
    // Refused readings (nothing taken): a time before the previous one's,
    // a READING's score outside the bands; a time equal to the previous
    // one's is taken, and a failure's score is not looked at.
    WatchTrace t{"refusals", 200 * kMs, {}};
    t.samples = {{KESP_STATUS_READING, 3, origin},
                 {KESP_STATUS_READING, 4, origin - 1},
                 {KESP_STATUS_READING, 10, origin + tenth},
                 {KESP_STATUS_READING, -3, origin + tenth},
                 {KESP_STATUS_READING, 4, origin},
                 {KESP_STATUS_READING, 4, origin + 2 * tenth},
                 {KESP_STATUS_MISSING, 77, origin + 3 * tenth},
                 {KESP_STATUS_READING, 2, origin + 3 * tenth}};
    traces.push_back(t);
  }
  {
    // Times at both ends of 64 bits, and a dwell longer than half of them:
    // no difference overflows.
    WatchTrace t{"time_extremes", INT64_MAX - 10, {}};
    t.samples = {{KESP_STATUS_READING, 1, INT64_MIN},
                 {KESP_STATUS_READING, 5, INT64_MIN + 1},
                 {KESP_STATUS_READING, 5, -1},
                 {KESP_STATUS_READING, 5, INT64_MAX - 12},
                 {KESP_STATUS_READING, 5, INT64_MAX - 11},
                 {KESP_STATUS_READING, 5, INT64_MAX}};
    traces.push_back(t);
  }
  traces.push_back(walk("walk_1ms", 1, 40 * kMs, 3000, 2 * kMs));
  traces.push_back(walk("walk_irregular", 2, 1500 * kMs, 3000, 400 * kMs));
  return traces;
}

}  // namespace kesp::testing

#endif  // KESP_TESTS_WATCH_TRACES_H
