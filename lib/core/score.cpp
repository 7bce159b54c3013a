// SPDX-License-Identifier: Apache-2.0
#include "kesp_core/score.h"

#include <cerrno>
#include <cstdint>
#include <optional>

#include "kesp_core/entry_paths.h"
#include "kesp_core/entry_reading.h"
#include "kesp_core/headroom_score.h"
#include "open_failure.h"

namespace kesp {
namespace {

// An entry read as a call reads it: the diagnostic written at once when it
// cannot be opened, before anything else happens.
EntryReading read_for_score(const char* path, int fields) {
  const EntryReading reading = read_entry(path, fields);
  if (open_failed(reading.status)) {
    report_open_failure(reading.error);
  }
  return reading;
}

}  // namespace

std::optional<std::int32_t> score_if_available_from(const char* sensor_path,
                                                    const char* limit_path) {
  // A caller checking errno around its own calls must not find ours: a
  // failure is reported by the result and the diagnostic, which has already
  // carried the reason.
  const int caller_errno = errno;
  // The sensor is read first and the limit entry is opened whatever the
  // sensor gave, so a driver sees the same two opens on every call.
  const EntryReading temperature = read_for_score(sensor_path, kSensorFields);
  const EntryReading limit = read_for_score(limit_path, kLimitFields);
  errno = caller_errno;
  // Anything but a reading of zero or more, negative ones included (the
  // driver's way of saying "unavailable"), leaves no score.
  if (temperature.status != EntryStatus::reading || limit.status != EntryStatus::reading) {
    return std::nullopt;
  }
  return headroom_to_score(temperature.value, limit.value);
}

std::int32_t score_from(const char* sensor_path, const char* limit_path) {
  // What every failure returns; the same value as a genuine score of 0.
  constexpr std::int32_t kNoScore = 0;
  return score_if_available_from(sensor_path, limit_path).value_or(kNoScore);
}

std::optional<std::int32_t> score_if_available() {
  return score_if_available_from(kSensorPath, kLimitPath);
}

std::int32_t score() { return score_from(kSensorPath, kLimitPath); }

}  // namespace kesp
