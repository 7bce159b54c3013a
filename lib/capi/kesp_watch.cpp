// SPDX-License-Identifier: Apache-2.0
// libkesp_read.so's watcher under the C names of kesp_read.h: the core's
// watcher in the room the header gives it, its events as the header's codes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "aligned_pointer.h"
#include "kesp.h"
#include "kesp_core/watch.h"
#include "kesp_read.h"

namespace {

static_assert(sizeof(kesp_watch) == KESP_WATCH_SIZE_V1, "the watcher's layout is fixed");
static_assert(offsetof(kesp_watch, state) == 16, "the watcher's layout is fixed");
static_assert(sizeof(kesp::WatchState) <= sizeof(kesp_watch::state) - sizeof(std::uint64_t) &&
                  alignof(kesp::WatchState) <= alignof(std::uint64_t),
              "the watcher's state fits the room the header gives it");
static_assert(kesp::kLowestScore == KESP_SCORE_MIN && kesp::kHighestScore == KESP_SCORE_MAX,
              "the scores kesp.h gives for the watcher");

// The source of the latest reading taken that named one, in the last word
// of the opaque state, past the core's: KESP_SOURCE_NONE (the zero of
// kesp_watch_init()) until then.
constexpr std::size_t kSourceWord = sizeof(kesp_watch::state) / sizeof(std::uint64_t) - 1;

// The core's state in the room the header gives it; its lifetime begins in
// kesp_watch_init().
kesp::WatchState* state_of(kesp_watch* watch) {
  return std::launder(reinterpret_cast<kesp::WatchState*>(watch->state));
}

bool is_watch(const kesp_watch* watch) {
  if (!kesp::is_aligned(watch) || watch->size < KESP_WATCH_SIZE_V1 ||
      watch->size > KESP_STRUCT_SIZE_MAX) {
    return false;
  }
  std::uint32_t magic = 0;
  std::memcpy(&magic, watch->state, sizeof magic);  // WatchState begins with it
  return magic == kesp::kWatchMagic;
}

std::int32_t event_of(kesp::WatchEvent event) {
  switch (event) {
    case kesp::WatchEvent::none:
      return KESP_WATCH_NONE;
    case kesp::WatchEvent::first:
      return KESP_WATCH_FIRST;
    case kesp::WatchEvent::status:
      return KESP_WATCH_STATUS;
    case kesp::WatchEvent::drop:
      return KESP_WATCH_DROP;
    case kesp::WatchEvent::rise:
      return KESP_WATCH_RISE;
    case kesp::WatchEvent::invalid:
      return KESP_WATCH_INVALID;
  }
  return KESP_WATCH_INVALID;  // not reached: every event is named above
}

}  // namespace

extern "C" std::int32_t kesp_watch_init(kesp_watch* watch, std::size_t size,
                                        std::int64_t rise_dwell_ns) {
  if (!kesp::is_aligned(watch) || size < KESP_WATCH_SIZE_V1 || size > KESP_STRUCT_SIZE_MAX ||
      rise_dwell_ns < 0) {
    return KESP_WATCH_INVALID;
  }
  std::memset(watch, 0, size);
  watch->size = static_cast<std::uint32_t>(size);
  watch->event = KESP_WATCH_NONE;
  kesp::watch_begin(new (watch->state) kesp::WatchState, rise_dwell_ns);
  watch->status = state_of(watch)->status;
  watch->score = state_of(watch)->score;
  return KESP_WATCH_NONE;
}

extern "C" std::int32_t kesp_watch_add(kesp_watch* watch, const kesp_reading* reading) {
  if (!is_watch(watch) || !kesp::is_aligned(reading)) {
    return KESP_WATCH_INVALID;
  }
  kesp::WatchState* state = state_of(watch);
  // A reading of another source than the last one is on another scale: it
  // is reported as a change of status, and the dwell starts from it. The
  // source is read only where the reading's size says it holds one.
  const std::int32_t source = reading->size >= KESP_READING_SIZE_V2 ? reading->source : 0;
  std::uint64_t& last_source = watch->state[kSourceWord];
  const bool new_source = source != KESP_SOURCE_NONE && last_source != 0 &&
                          last_source != static_cast<std::uint32_t>(source);
  const kesp::WatchState before = *state;
  if (new_source) {
    if (reading->time_ns < state->last_ns) {
      return KESP_WATCH_INVALID;
    }
    kesp::watch_begin(state, state->dwell_ns);
  }
  kesp::WatchEvent event = kesp::watch_add(state, reading->status == KESP_STATUS_READING,
                                           reading->status, reading->score, reading->time_ns);
  if (event == kesp::WatchEvent::invalid) {
    *state = before;
    return KESP_WATCH_INVALID;
  }
  if (new_source) {
    event = kesp::WatchEvent::status;
  }
  if (source != KESP_SOURCE_NONE) {
    last_source = static_cast<std::uint32_t>(source);
  }
  watch->event = event_of(event);
  watch->status = state->status;
  watch->score = state->score;
  return watch->event;
}
