// SPDX-License-Identifier: Apache-2.0
#include "kesp_core/reading.h"

#include <cerrno>

#include "kesp_core/clock.h"
#include "kesp_core/entry_paths.h"
#include "kesp_core/entry_reading.h"

namespace kesp {

Reading reading_from(const char* sensor_path, const char* limit_path) {
  // The status carries the reason: the caller's errno stays as it was
  // (read_entry() keeps it; the clock read need not).
  const int caller_errno = errno;
  Reading reading{};
  reading.sensor = read_entry(sensor_path, kSensorFields);
  reading.time_ns = monotonic_ns();
  reading.limit = read_entry(limit_path, kLimitFields);
  errno = caller_errno;
  return reading;
}

Reading reading() { return reading_from(kSensorPath, kLimitPath); }

}  // namespace kesp
