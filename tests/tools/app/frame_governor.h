// SPDX-License-Identifier: Apache-2.0
// What an app might do with the reading, as the example of testing thermal
// logic on a replay: pick a frame rate, lower it as soon as the headroom
// shrinks, raise it again only once the score has stayed up for a while,
// so that the rate does not flap at a boundary, and keep the rate it has
// while there is no reading (a sensor gone, an entry refused), rather than
// acting as if the device were at its limit.
#ifndef KESP_TESTS_APP_FRAME_GOVERNOR_H
#define KESP_TESTS_APP_FRAME_GOVERNOR_H

#include <cstdint>

#include "kesp_read.h"

class FrameGovernor {
 public:
  // Takes the latest reading; returns the frames per second to aim for.
  int update(const kesp_reading& reading) {
    if (reading.status != KESP_STATUS_READING) {
      return rate_;  // no reading: nothing to go by, and no step counted
    }
    const std::int32_t score = reading.score;
    const int wanted = score >= 4 ? 60 : score >= 1 ? 45 : 30;
    const bool down = wanted < rate_;
    const bool up = wanted > rate_ && ++steady_ >= kSteadyUpdates;
    if (down || up) {
      rate_ = wanted;
    }
    if (wanted <= rate_) {
      steady_ = 0;
    }
    return rate_;
  }

 private:
  static constexpr int kSteadyUpdates = 20;
  int rate_ = 60;
  int steady_ = 0;
};

#endif  // KESP_TESTS_APP_FRAME_GOVERNOR_H
