// SPDX-License-Identifier: Apache-2.0
// The plain regression the trend is measured beside: an unweighted
// least-squares slope over the samples of the last `window` seconds, and
// while it rises, the headroom from the latest reading to the limit over it.
#ifndef KESP_TESTS_TREND_BASELINES_H
#define KESP_TESTS_TREND_BASELINES_H

#include <cstddef>
#include <cstdint>
#include <deque>

#include "families.h"

namespace kesp::testing {

// What an estimator said after a sample, in the terms the tables count.
struct Said {
  bool rising;
  bool falling;
  double seconds;  // finite while rising with an estimate
};

class Regression {
 public:
  explicit Regression(double window) : window_(window) {}

  Said add(std::int64_t time_ns, std::int32_t temperature, std::int32_t limit) {
    const double t = static_cast<double>(time_ns - kOrigin) / static_cast<double>(kNsPerSecond);
    points_.push_back({t, static_cast<double>(temperature)});
    while (points_.front().t < t - window_) {
      points_.pop_front();
    }
    if (points_.size() < 3) {
      return {false, false, kNever};
    }
    double mean_t = 0.0;
    double mean_y = 0.0;
    for (const Point& p : points_) {
      mean_t += p.t;
      mean_y += p.y;
    }
    const auto n = static_cast<double>(points_.size());
    mean_t /= n;
    mean_y /= n;
    double tt = 0.0;
    double ty = 0.0;
    for (const Point& p : points_) {
      tt += (p.t - mean_t) * (p.t - mean_t);
      ty += (p.t - mean_t) * (p.y - mean_y);
    }
    const double slope = tt > 0.0 ? ty / tt : 0.0;  // units a second
    constexpr double kFlat = 10.0;                  // the trend's flat band, for FALLING
    if (!(slope > 0.0)) {
      return {false, slope < -kFlat, kNever};
    }
    const double headroom = static_cast<double>(limit) - static_cast<double>(temperature);
    return {true, false, headroom > 0.0 ? headroom / slope : 0.0};
  }

 private:
  struct Point {
    double t;
    double y;
  };
  double window_;
  std::deque<Point> points_;
};

}  // namespace kesp::testing

#endif  // KESP_TESTS_TREND_BASELINES_H
