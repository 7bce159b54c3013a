#include "kesp_core/reading.h"

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "kesp_core/entry_paths.h"
#include "kesp_core/entry_reading.h"
#include "kesp_core/headroom_score.h"

namespace kesp {
namespace {

std::int32_t status_of(EntryStatus status) {
  switch (status) {
    case EntryStatus::reading:
      return KESP_STATUS_READING;
    case EntryStatus::negative:
      return KESP_STATUS_NEGATIVE;
    case EntryStatus::missing:
      return KESP_STATUS_MISSING;
    case EntryStatus::refused:
      return KESP_STATUS_REFUSED;
    case EntryStatus::unopenable:
      return KESP_STATUS_UNOPENABLE;
    case EntryStatus::unreadable:
      return KESP_STATUS_UNREADABLE;
    case EntryStatus::no_number:
      return KESP_STATUS_NO_NUMBER;
    case EntryStatus::out_of_range:
      return KESP_STATUS_OUT_OF_RANGE;
  }
  return KESP_STATUS_NO_NUMBER;  // not reached: every status is named above
}

bool has_value(EntryStatus status) {
  return status == EntryStatus::reading || status == EntryStatus::negative;
}

std::int64_t monotonic_ns() {
  timespec now{};
  if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
    return 0;
  }
  constexpr std::int64_t kNsPerSecond = 1000000000;
  return std::int64_t{now.tv_sec} * kNsPerSecond + now.tv_nsec;
}

kesp_reading reading_of(const EntryReading& sensor, const EntryReading& limit,
                        std::int64_t time_ns) {
  kesp_reading reading{};
  reading.size = KESP_READING_SIZE_V1;
  reading.status = KESP_STATUS_READING;
  reading.entry = KESP_ENTRY_NONE;
  reading.temperature = has_value(sensor.status) ? sensor.value : 0;
  reading.limit = has_value(limit.status) ? limit.value : 0;
  reading.time_ns = time_ns;
  // The first entry without a reading is the one reported, the sensor first.
  if (sensor.status != EntryStatus::reading) {
    reading.status = status_of(sensor.status);
    reading.entry = KESP_ENTRY_SENSOR;
    reading.error = sensor.error;
  } else if (limit.status != EntryStatus::reading) {
    reading.status = status_of(limit.status);
    reading.entry = KESP_ENTRY_LIMIT;
    reading.error = limit.error;
  } else {
    // Both readings are zero or more, so the difference fits in 32 bits.
    reading.headroom = limit.value - sensor.value;
    reading.score = kesp::headroom_to_score(sensor.value, limit.value);
  }
  return reading;
}

}  // namespace

kesp_reading reading_from(const char* sensor_path, const char* limit_path) {
  // The status carries the reason: the caller's errno stays as it was
  // (read_entry() keeps it; the clock read need not).
  const int caller_errno = errno;
  const EntryReading sensor = read_entry(sensor_path, kSensorFields);
  const std::int64_t time_ns = monotonic_ns();
  const EntryReading limit = read_entry(limit_path, kLimitFields);
  errno = caller_errno;
  return reading_of(sensor, limit, time_ns);
}

kesp_reading reading() { return reading_from(kSensorPath, kLimitPath); }

}  // namespace kesp
