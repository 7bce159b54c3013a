// Writes the trend's test vectors: deterministic traces fed through
// libkesp_read.so's C interface, each call's inputs and what it returned,
// for ports of the trend to check themselves against.
// Usage: kesp_trend_vectors OUT.csv
//
// Format: lines starting with '#' are comments; then the header
// trace,time_ns,temperature,limit,status,rate,seconds_left
// and one line per kesp_trend_add() call. A new trace name means a fresh
// kesp_trend_init(). status is the integer returned; rate and seconds_left
// the fields after the call, with 17 significant digits, "inf" for
// infinity. A port matches when every status is equal and both numbers
// agree within a relative 1e-9 or an absolute 1e-6.
#include <kesp_read.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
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
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " OUT.csv\n";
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
  out.close();
  if (!out) {
    std::cerr << argv[1] << ": could not be written\n";
    return 1;
  }
  return 0;
}
