// SPDX-License-Identifier: Apache-2.0
// Writes the trend's test vectors: deterministic traces fed through
// libkesp_read.so's C interface, each call's inputs and what it returned,
// for ports of the trend to check themselves against.
// Usage: kesp_trend_vectors OUT.csv (or --help)
//
// Format: lines starting with '#' are comments; then the header
// trace,time_ns,temperature,limit,status,rate,seconds_left
// and one line per kesp_trend_add() call. A new trace name means a fresh
// kesp_trend_init(). status is the integer returned; rate and seconds_left
// the fields after the call, with 17 significant digits, "inf" for
// infinity. A port matches when every status is equal and both numbers
// agree within a relative 1e-9 or an absolute 1e-6.
#include <kesp_read.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "synthetic.h"

namespace {

using kesp::testing::kNsPerSecond;
using kesp::testing::Noise;
using kesp::testing::units;

class Writer {
 public:
  explicit Writer(std::ostream* out) : out_(out) {}

  void begin(const char* name) {
    name_ = name;
    kesp_trend_init(&trend_, sizeof trend_);
  }

  void add(std::int32_t temperature, std::int32_t limit, std::int64_t time_ns) {
    const std::int32_t status = kesp_trend_add(&trend_, temperature, limit, time_ns);
    *out_ << name_ << ',' << time_ns << ',' << temperature << ',' << limit << ',' << status << ','
          << number(trend_.rate) << ',' << number(trend_.seconds_left) << '\n';
  }

 private:
  static std::string number(double value) {
    if (std::isinf(value)) {
      return value > 0 ? "inf" : "-inf";
    }
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%.17g", value);
    return {text, static_cast<std::size_t>(length)};
  }

  std::ostream* out_;
  const char* name_ = "";
  kesp_trend trend_{};
};

constexpr std::int64_t kTenHz = kNsPerSecond / 10;
constexpr std::int64_t kOrigin = 1000 * kNsPerSecond;  // an arbitrary monotonic time

// `samples` readings of start + rate * t with uniform noise at `interval`.
void line(Writer* w, const char* name, std::uint64_t seed, double start, double rate, double noise,
          double limit, int samples, std::int64_t interval) {
  w->begin(name);
  Noise n(seed);
  for (int i = 0; i < samples; ++i) {
    const double seconds = static_cast<double>(i * interval) / kNsPerSecond;
    w->add(units(start + rate * seconds + n.next(noise)), units(limit), kOrigin + i * interval);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << "usage: " << argv[0]
              << " OUT.csv\nWrites the trend's test vectors: every kesp_trend_add() call of a set "
                 "of\ndeterministic traces, with what it returned.\n";
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << argv[0] << ": one argument, the file to write (got " << argc - 1
              << "); --help says more\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << "# kesp trend test vectors, written by kesp_trend_vectors. One line per kesp_trend_add()\n"
         "# call; a new trace name follows a fresh kesp_trend_init(). status is the value "
         "returned,\n"
         "# rate (driver units per second) and seconds_left the fields after the call (%.17g, "
         "inf).\n"
         "# A port matches when each status is equal and each number within a relative 1e-9 or an\n"
         "# absolute 1e-6.\n"
         "trace,time_ns,temperature,limit,status,rate,seconds_left\n";
  Writer w(&out);
  line(&w, "ramp_1", 1, 30.0, 1.0, 0.5, 85.0, 400, kTenHz);
  line(&w, "ramp_0.05_near_limit", 2, 80.0, 0.05, 0.5, 85.0, 600, kTenHz);
  line(&w, "ramp_2_at_limit", 3, 70.0, 2.0, 0.5, 85.0, 120, kTenHz);
  line(&w, "flat", 4, 60.0, 0.0, 0.5, 85.0, 300, kTenHz);
  line(&w, "falling", 5, 80.0, -0.5, 0.5, 85.0, 300, kTenHz);
  line(&w, "noisy", 6, 60.0, 0.02, 8.0, 85.0, 300, kTenHz);
  line(&w, "noiseless_ramp", 7, 40.0, 0.5, 0.0, 85.0, 100, kTenHz);
  line(&w, "noiseless_flat", 8, 40.0, 0.0, 0.0, 85.0, 100, kTenHz);
  line(&w, "one_hz", 9, 40.0, 0.2, 0.5, 85.0, 120, kNsPerSecond);
  line(&w, "sixty_hz", 10, 40.0, 0.5, 0.5, 85.0, 600, kNsPerSecond / 60);

  // The limit drops from 85 to 75 degrees halfway up a ramp.
  w.begin("limit_drop");
  {
    Noise n(11);
    for (int i = 0; i < 300; ++i) {
      w.add(units(40.0 + 0.5 * 0.1 * i + n.next(0.5)), units(i < 150 ? 85.0 : 75.0),
            kOrigin + i * kTenHz);
    }
  }
  // Intervals from 20 to 500 ms.
  w.begin("irregular");
  {
    Noise n(12);
    std::int64_t t = kOrigin;
    for (int i = 0; i < 200; ++i) {
      t += units(0.26 + n.next(0.24)) * 1000000LL;  // milliseconds to ns
      const double seconds = static_cast<double>(t - kOrigin) / kNsPerSecond;
      w.add(units(40.0 + 0.5 * seconds + n.next(0.5)), units(85.0), t);
    }
  }
  // Samples without a reading, times not after the previous one, a gap of a
  // minute, and readings at both ends of the range.
  w.begin("refusals_and_gaps");
  {
    Noise n(13);
    std::int64_t t = kOrigin;
    for (int i = 0; i < 120; ++i) {
      t += kTenHz;
      const std::int32_t temperature = units(50.0 + 0.1 * 0.3 * i + n.next(0.5));
      switch (i % 20) {
        case 5:
          w.add(-1, units(85.0), t);  // the sensor's "unavailable"
          break;
        case 9:
          w.add(temperature, -5, t);  // the limit's
          break;
        case 13:
          w.add(temperature, units(85.0), t - kTenHz);  // the previous sample's time
          break;
        case 17:
          w.add(temperature, units(85.0), t - 10 * kTenHz);  // earlier still
          break;
        default:
          w.add(temperature, units(85.0), t);
      }
    }
    t += 60 * kNsPerSecond;
    for (int i = 0; i < 60; ++i) {
      t += kTenHz;
      w.add(units(55.0 + 0.1 * 1.0 * i + n.next(0.5)), units(85.0), t);
    }
    w.add(INT32_MAX, INT32_MAX, t + kTenHz);
    w.add(0, 0, t + 2 * kTenHz);
  }
  // A ramp of 0.5 degrees a second that stops at 80 degrees, at 4 Hz.
  w.begin("stop");
  {
    Noise n(14);
    for (int i = 0; i < 320; ++i) {
      const double seconds = 0.25 * i;
      const double truth = seconds < 20.0 ? 70.0 + 0.5 * seconds : 80.0;
      w.add(units(truth + n.next(0.3)), units(85.0), kOrigin + i * (kNsPerSecond / 4));
    }
  }
  // Heating towards a plateau with a time constant of 30 s at 5 Hz, 3
  // degrees below the limit and then 5 past it: each truth from the one
  // before, T' = top - (top - T) exp(-0.2 / 30), so that no library
  // function is needed for the same readings everywhere.
  const double fade_5hz_30s = 0.9933555062550344;  // exp(-1 / 150)
  for (const double top : {82.0, 90.0}) {
    w.begin(top < 85.0 ? "plateau_below" : "plateau_past");
    Noise n(top < 85.0 ? 15 : 16);
    double truth = 45.0;
    for (int i = 0; i < 750 && truth < 85.0; ++i) {
      w.add(units(truth + n.next(0.5)), units(85.0), kOrigin + i * (kNsPerSecond / 5));
      truth = top - (top - truth) * fade_5hz_30s;
    }
  }
  // A driver refreshing every 5 s in whole degrees on a ramp of 0.2
  // degrees a second, sampled at 4 Hz, whose ramp stops at 75 degrees and
  // which falls by half a degree a second from 90 s on: the fall is seen at
  // its first steps down.
  w.begin("staircase");
  for (int i = 0; i < 520; ++i) {
    const int refreshed = (i / 20) * 20;  // the latest refresh, in quarter seconds
    const double truth = refreshed < 360 ? std::min(60.0 + 0.2 * 0.25 * refreshed, 75.0)
                                         : 75.0 - 0.5 * 0.25 * (refreshed - 360);
    w.add(units(std::floor(truth)), units(85.0), kOrigin + 100000000 + i * (kNsPerSecond / 4));
  }
  // Flat with +5 degree single-sample spikes every 10 s, at 10 Hz.
  w.begin("flat_spikes");
  {
    Noise n(17);
    for (int i = 0; i < 300; ++i) {
      w.add(units(70.0 + n.next(0.5) + (i % 100 == 37 ? 5.0 : 0.0)), units(85.0),
            kOrigin + i * kTenHz);
    }
  }
  // A driver refreshing every 5 s in whole degrees on a curve levelling off
  // 3 degrees below the limit, T = 82 - 37 exp(-t / 60), read at 4 Hz: no
  // 0 s left while the reading lies degrees below the limit.
  w.begin("stepped_plateau");
  {
    const double fade_4hz_60s = 0.99584200184511;  // exp(-1 / 240)
    double truth = 45.0;
    double shown = 45.0;
    for (int i = 0; i < 2400; ++i) {
      if (i % 20 == 0) {
        shown = std::floor(truth);
      }
      w.add(units(shown), units(85.0), kOrigin + i * (kNsPerSecond / 4));
      truth = 82.0 - (82.0 - truth) * fade_4hz_60s;
    }
  }
  // A game load at 2 Hz: 60 s heavy (towards 95 degrees, time constant
  // 30 s) and 30 s light (towards 60), three cycles.
  w.begin("game_load_2hz");
  {
    const double fade_2hz_30s = 0.9834714538216175;  // exp(-1 / 60)
    Noise n(19);
    double truth = 60.0;
    for (int i = 0; i < 540; ++i) {
      w.add(units(truth + n.next(0.3)), units(85.0), kOrigin + i * (kNsPerSecond / 2));
      const double top = (i / 2) % 90 < 60 ? 95.0 : 60.0;
      truth = top - (top - truth) * fade_2hz_30s;
    }
  }
  // A ramp of 0.2 degrees a second at 4 Hz whose sensor is stuck for 60 s
  // from 30 s on: the lines keep their course, and the resumption is right
  // at once.
  w.begin("stuck_sensor");
  {
    Noise n(20);
    std::int32_t stuck = 0;
    for (int i = 0; i < 800; ++i) {
      const std::int32_t read = units(40.0 + 0.2 * 0.25 * i + n.next(0.3));
      stuck = i < 120 ? read : stuck;
      w.add(i >= 120 && i < 360 ? stuck : read, units(85.0), kOrigin + i * (kNsPerSecond / 4));
    }
  }
  // A whole-degree driver refreshing every 3 s: a ramp of 0.3 degrees a
  // second to 86 degrees, then a throttle cools it towards 60 (time constant
  // 60 s), read at 4 Hz: falling from its first steps down.
  w.begin("throttled_cooling");
  {
    const double fade_4hz_60s = 0.99584200184511;  // exp(-1 / 240)
    double truth = 70.0;
    double shown = 70.0;
    for (int i = 0; i < 800; ++i) {
      if (i % 12 == 0) {
        shown = std::floor(truth);
      }
      w.add(units(shown), units(85.0), kOrigin + i * (kNsPerSecond / 4));
      truth = i < 213 ? truth + 0.3 * 0.25 : 60.0 - (60.0 - truth) * fade_4hz_60s;
    }
  }
  // A sawtooth at 4 Hz, rising 3 degrees over 15 s and dropping back, on a
  // mean rising 0.05 degrees a second: its turns are counted and the rise
  // is the mean's, told by a fit of minutes.
  w.begin("sawtooth");
  {
    Noise n(21);
    for (int i = 0; i < 1200; ++i) {
      const double tooth = 3.0 * static_cast<double>(i % 60) / 60.0 - 1.5;
      w.add(units(60.0 + 0.05 * 0.25 * i + tooth + n.next(0.3)), units(85.0),
            kOrigin + i * (kNsPerSecond / 4));
    }
  }
  // Heat (towards 96 degrees, time constant 60 s) for 40 s, cool towards 45
  // for 60 s, and heat again, at 4 Hz: at each turn the model begins
  // afresh, and the reheat's plateau is placed with the time constant
  // learned before it.
  w.begin("heat_cool_heat");
  {
    const double fade_4hz_60s = 0.99584200184511;  // exp(-1 / 240)
    Noise n(22);
    double truth = 45.0;
    for (int i = 0; i < 900 && truth < 86.0; ++i) {
      w.add(units(truth + n.next(0.3)), units(85.0), kOrigin + i * (kNsPerSecond / 4));
      const double top = i < 160 || i >= 400 ? 96.0 : 45.0;
      truth = top - (top - truth) * fade_4hz_60s;
    }
  }
  // A gap of more than an hour between two ramps starts the trend afresh.
  w.begin("restart");
  {
    Noise n(18);
    std::int64_t t = kOrigin;
    for (int i = 0; i < 120; ++i) {
      if (i == 60) {
        t += 3601 * kNsPerSecond;
      }
      t += kTenHz;
      w.add(units((i < 60 ? 50.0 : 60.0) + 0.1 * 0.5 * (i % 60) + n.next(0.3)), units(85.0), t);
    }
  }
  // Times at both ends of int64_t: every gap is held exactly, and the ones
  // across the range start the trend afresh.
  w.begin("time_extremes");
  {
    const std::int64_t low = INT64_MIN;
    const std::int64_t high = INT64_MAX;
    for (int i = 0; i < 12; ++i) {
      w.add(units(50.0 + 0.5 * i), units(85.0), low + i * kTenHz);
    }
    w.add(units(60.0), units(85.0), low + 10 * kNsPerSecond);
    for (int i = 11; i >= 0; --i) {
      w.add(units(60.0 + 0.5 * (11 - i)), units(85.0), high - i * kTenHz);
    }
  }
  out.close();
  if (!out) {
    std::cerr << argv[1] << ": could not be written\n";
    return 1;
  }
  return 0;
}
