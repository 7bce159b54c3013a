// SPDX-License-Identifier: Apache-2.0
// The watcher: fed readings, it says when the score or the status that a
// listener is told changes. Drops and changes of status at once; a rise
// only once every reading for the rise dwell has reached it, timed by the
// readings' own times. The state is the caller's, a plain struct of
// numbers; nothing else is kept, allocated or locked. The bands come from
// score_bands.h.
#ifndef KESP_CORE_WATCH_H
#define KESP_CORE_WATCH_H

#include <cstddef>
#include <cstdint>

#include "kesp_core/score_bands.h"

namespace kesp {

enum class WatchEvent : std::uint8_t {
  none,     // nothing to report
  first,    // the first reading
  status,   // a status other than the reported one
  drop,     // a reading scored below the reported score
  rise,     // a higher score has held for the dwell
  invalid,  // a time before the previous reading's, a score outside the bands, or a state
            // that no call leaves: not taken, nothing written
};

// One value for every score of the bands, lowest first.
inline constexpr std::size_t kWatchScores = sizeof kScoreBands / sizeof kScoreBands[0];
inline constexpr std::int32_t kLowestScore = kScoreBands[0].score;
inline constexpr std::int32_t kHighestScore = kScoreBands[kWatchScores - 1].score;

struct WatchState {
  std::uint32_t magic;  // kWatchMagic once begun
  std::uint32_t held;   // bit i: every reading since held_since[i] scored kLowestScore + i or more
  std::int32_t status;  // the status last reported, as the caller codes it
  std::int32_t score;   // the score last reported
  std::int64_t dwell_ns;     // the rise dwell
  std::int64_t last_ns;      // the time of the latest reading taken
  std::uint8_t has_reading;  // whether any reading was taken
  std::int64_t held_since[kWatchScores];
};

inline constexpr std::uint32_t kWatchMagic = 0x6b777431;  // "kwt1"

// A watcher that has seen no reading, with a rise dwell of dwell_ns (0 or more).
void watch_begin(WatchState* state, std::int64_t dwell_ns);

// Takes a reading: `status`, coded as the caller likes, is a reading when
// `is_reading`, with `score` its score; `time_ns` its time. Statuses are
// compared by value. Returns what changed; on a report state->status and
// state->score hold what to report.
WatchEvent watch_add(WatchState* state, bool is_reading, std::int32_t status, std::int32_t score,
                     std::int64_t time_ns);

}  // namespace kesp

#endif  // KESP_CORE_WATCH_H
