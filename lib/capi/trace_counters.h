// SPDX-License-Identifier: Apache-2.0
// The system trace's counters: their names, each the JSON trace's track
// and value key as one name ("kesp score"), so that a trace from the probe
// and one from an app show the same tracks; and their values' encoding.
// The names are read from the recording formats' header, their one owner.
#ifndef KESP_CAPI_TRACE_COUNTERS_H
#define KESP_CAPI_TRACE_COUNTERS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "kesp_read.h"
#include "recording_format.h"

namespace kesp {

// "TRACK KEY", terminated, at compile time.
template <std::size_t TrackSize, std::size_t KeySize>
constexpr std::array<char, TrackSize + KeySize> counter_name(const char (&track)[TrackSize],
                                                             const char (&key)[KeySize]) {
  std::array<char, TrackSize + KeySize> name{};
  std::size_t at = 0;
  for (std::size_t i = 0; i + 1 < TrackSize; ++i) {
    name[at++] = track[i];
  }
  name[at++] = ' ';
  for (std::size_t i = 0; i < KeySize; ++i) {
    name[at++] = key[i];
  }
  return name;
}

namespace counters {
using namespace kesp_recording;  // NOLINT(google-build-using-namespace): the formats' names
inline constexpr auto kScore = counter_name(kScoreTrack, kScoreColumn);
inline constexpr auto kStatus = counter_name(kScoreTrack, kStatusColumn);
inline constexpr auto kSource = counter_name(kScoreTrack, kSourceColumn);
inline constexpr auto kTemperature = counter_name(kTemperatureTrack, kTemperatureColumn);
inline constexpr auto kHeadroom = counter_name(kScoreTrack, kHeadroomKey);
inline constexpr auto kSecondsLeft = counter_name(kScoreTrack, kSecondsLeftColumn);
}  // namespace counters

// A trend's seconds left as a whole number of milliseconds (cut), or
// KESP_TRACE_NO_SECONDS_LEFT where it is not rising or the estimate is
// beyond KESP_TRACE_SECONDS_LEFT_MAX: the counter's value, and the probe's
// recordings' too.
constexpr std::int64_t seconds_left_ms(bool rising, double seconds_left) {
  return rising && seconds_left >= 0 && seconds_left <= KESP_TRACE_SECONDS_LEFT_MAX
             ? static_cast<std::int64_t>(seconds_left * 1000)
             : KESP_TRACE_NO_SECONDS_LEFT;
}

}  // namespace kesp

#endif  // KESP_CAPI_TRACE_COUNTERS_H
