// SPDX-License-Identifier: Apache-2.0
// What an app might do with the reading, as the example of testing thermal
// logic on a replay: the samples' one policy (bindings/governor_policy.h)
// as a frame rate, lowered at once as the headroom shrinks or the limit
// nears, raised a step at a time once it has held for a while, and kept
// while there is no reading (a sensor gone, an entry refused) rather than
// acting as if the device were at its limit. It runs on the readings'
// time times `speed`, so that under a replay at that speed its trend and
// its waits are the recording's.
#ifndef KESP_TESTS_APP_FRAME_GOVERNOR_H
#define KESP_TESTS_APP_FRAME_GOVERNOR_H

#include <cstdint>

#include "governor_policy.h"
#include "kesp_read.h"

class FrameGovernor {
 public:
  explicit FrameGovernor(std::int64_t speed = 1) : speed_(speed) {
    kesp_trend_init(&trend_, sizeof trend_);
  }

  // Takes the latest reading; returns the frames per second to aim for.
  int update(const kesp_reading& reading) {
    kesp_reading scaled = reading;
    scaled.time_ns = reading.time_ns * speed_;
    const std::int32_t direction = kesp_trend_add_reading(&trend_, &scaled);
    if (reading.status != KESP_STATUS_READING) {
      return rate();  // no reading: nothing to go by
    }
    const bool rising = direction == KESP_TREND_RISING;
    const int wanted = reading.score <= KESP_GOVERNOR_LOWEST_SCORE                 ? 0
                       : rising && trend_.seconds_left < KESP_GOVERNOR_NEAR_LEAD_S ? 1
                       : rising && trend_.seconds_left < KESP_GOVERNOR_FAR_LEAD_S  ? 2
                                                                                   : kTop;
    if (wanted < level_) {
      level_ = wanted;  // drop at once
      changed_ns_ = scaled.time_ns;
    } else if (wanted > level_ && scaled.time_ns - changed_ns_ >= kRiseDwellNs) {
      ++level_;  // one step up at a time
      changed_ns_ = scaled.time_ns;
    }
    return rate();
  }

  int rate() const {
    static constexpr int kRates[] = KESP_GOVERNOR_RATES;
    static_assert(sizeof kRates / sizeof kRates[0] == KESP_GOVERNOR_LEVELS, "a rate a level");
    return kRates[level_];
  }

 private:
  static constexpr int kTop = KESP_GOVERNOR_LEVELS - 1;
  static constexpr std::int64_t kRiseDwellNs = KESP_GOVERNOR_RISE_DWELL_S * 1000000000LL;
  std::int64_t speed_;
  kesp_trend trend_{};
  int level_ = kTop;
  std::int64_t changed_ns_ = 0;
};

#endif  // KESP_TESTS_APP_FRAME_GOVERNOR_H
