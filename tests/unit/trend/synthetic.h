// SPDX-License-Identifier: Apache-2.0
// Synthetic temperature traces for the trend's tests: noise from a seeded
// generator, so that every run and every platform sees the same readings,
// and readings in the driver's unit. The trace families: families.h.
#ifndef KESP_TESTS_TREND_SYNTHETIC_H
#define KESP_TESTS_TREND_SYNTHETIC_H

#include <cmath>
#include <cstdint>

namespace kesp::testing {

// splitmix64: small, seedable, the same on every platform.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : state_(seed) {}

  // Uniform in [0, 1).
  double unit() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27U)) * 0x94d049bb133111ebULL;
    z ^= z >> 31U;
    return static_cast<double>(z >> 11U) * (1.0 / 9007199254740992.0);
  }

  // Uniform in [-half_width, half_width].
  double next(double half_width) { return (2.0 * unit() - 1.0) * half_width; }

  // Close to Gaussian with this standard deviation: the sum of twelve
  // uniforms, less six, which needs no library call (and so gives the same
  // digits everywhere) and has no tail past six deviations.
  double gauss(double sigma) {
    double sum = -6.0;
    for (int i = 0; i < 12; ++i) {
      sum += unit();
    }
    return sum * sigma;
  }

 private:
  std::uint64_t state_;
};

constexpr double kUnitsPerDegree = 1000.0;  // the driver's millidegrees
constexpr std::int64_t kNsPerSecond = 1000000000;

// A reading in the driver's unit: whole millidegrees.
inline std::int32_t units(double degrees) {
  return static_cast<std::int32_t>(std::lround(degrees * kUnitsPerDegree));
}

}  // namespace kesp::testing

#endif  // KESP_TESTS_TREND_SYNTHETIC_H
