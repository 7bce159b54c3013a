// SPDX-License-Identifier: Apache-2.0
// Its C# port: bindings/unity/Runtime/KespWatchMachine.cs (the Unity Editor's), held to
// tests/unit/watch/watch_vectors.csv; a change here is made there too.
// The watcher's rules. For each score of the bands the state keeps whether
// every reading since some time reached it, and since when: a rise to a
// score is due once that run has lasted the dwell. A score's run is never
// longer than that of a lower score, so the search for the highest score
// that has held stops at the first that has not.
#include "kesp_core/watch.h"

#include <cstddef>
#include <cstdint>

namespace kesp {
namespace {

// Notes that a reading at time_ns scored `score`: the runs of the scores
// above it end, and those at or below it that had none begin.
void hold(WatchState* state, std::int32_t score, std::int64_t time_ns) {
  for (std::size_t i = 0; i < kWatchScores; ++i) {
    const std::uint32_t bit = std::uint32_t{1} << i;
    if (kLowestScore + static_cast<std::int32_t>(i) > score) {
      state->held &= ~bit;
    } else if ((state->held & bit) == 0) {
      state->held |= bit;
      state->held_since[i] = time_ns;
    }
  }
}

// Whether a run that began at `since` has lasted the dwell at `now`, with
// since <= now: the difference taken unsigned cannot overflow.
bool lasted(std::int64_t since, std::int64_t now, std::int64_t dwell_ns) {
  return static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(since) >=
         static_cast<std::uint64_t>(dwell_ns);
}

// Whether a state holds only what the calls below leave in one. The state
// is the caller's memory, so it is checked on every call rather than
// trusted: a score outside the bands would index past held_since, and a run
// that began after the latest reading would have lasted any dwell at once.
// The runs held are those of the lowest scores up to some score, each begun
// no earlier than the one below it.
bool is_state(const WatchState& state) {
  constexpr std::uint32_t kAllHeld = (std::uint32_t{1} << kWatchScores) - 1;
  if (state.has_reading > 1 || state.score < kLowestScore || state.score > kHighestScore ||
      state.dwell_ns < 0 || (state.held & ~kAllHeld) != 0 || (state.held & (state.held + 1)) != 0) {
    return false;
  }
  std::int64_t since = INT64_MIN;
  for (std::size_t i = 0; i < kWatchScores && (state.held & (std::uint32_t{1} << i)) != 0; ++i) {
    if (state.held_since[i] < since || state.held_since[i] > state.last_ns) {
      return false;
    }
    since = state.held_since[i];
  }
  return true;
}

}  // namespace

static_assert(kWatchScores < 32, "one bit a score, and a mask of them all");

void watch_begin(WatchState* state, std::int64_t dwell_ns) {
  *state = WatchState{};
  state->magic = kWatchMagic;
  state->status = -1;
  state->dwell_ns = dwell_ns;
}

WatchEvent watch_add(WatchState* state, bool is_reading, std::int32_t status, std::int32_t score,
                     std::int64_t time_ns) {
  if (!is_state(*state) || (is_reading && (score < kLowestScore || score > kHighestScore)) ||
      (state->has_reading != 0 && time_ns < state->last_ns)) {
    return WatchEvent::invalid;
  }
  const bool first = state->has_reading == 0;
  state->has_reading = 1;
  state->last_ns = time_ns;
  if (first || status != state->status) {
    state->status = status;
    state->score = is_reading ? score : 0;
    state->held = 0;
    hold(state, state->score, time_ns);
    return first ? WatchEvent::first : WatchEvent::status;
  }
  if (!is_reading) {
    return WatchEvent::none;
  }
  hold(state, score, time_ns);
  if (score < state->score) {
    state->score = score;
    return WatchEvent::drop;
  }
  std::int32_t risen = state->score;
  for (std::int32_t next = state->score + 1; next <= score; ++next) {
    const auto i = static_cast<std::size_t>(next - kLowestScore);
    if ((state->held & (std::uint32_t{1} << i)) == 0 ||
        !lasted(state->held_since[i], time_ns, state->dwell_ns)) {
      break;
    }
    risen = next;
  }
  if (risen == state->score) {
    return WatchEvent::none;
  }
  state->score = risen;
  return WatchEvent::rise;
}

}  // namespace kesp
