#include "c_reading.h"

#include <cstdint>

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

}  // namespace

kesp_reading c_reading(const Reading& from) {
  const EntryReading& sensor = from.sensor;
  const EntryReading& limit = from.limit;
  kesp_reading reading{};
  reading.size = KESP_READING_SIZE_V1;
  reading.status = KESP_STATUS_READING;
  reading.entry = KESP_ENTRY_NONE;
  reading.temperature = has_value(sensor.status) ? sensor.value : 0;
  reading.limit = has_value(limit.status) ? limit.value : 0;
  reading.time_ns = from.time_ns;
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
    reading.score = headroom_to_score(sensor.value, limit.value);
  }
  return reading;
}

}  // namespace kesp
