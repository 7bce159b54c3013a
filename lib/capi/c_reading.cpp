// SPDX-License-Identifier: Apache-2.0
#include "c_reading.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "kesp_core/entry_reading.h"
#include "kesp_core/headroom_score.h"
#include "kesp_core/platform.h"
#include "kesp_core/sources.h"

namespace kesp {
namespace {

static_assert(sizeof(kesp_reading) == KESP_READING_SIZE_V2, "the reading's layout is fixed");
static_assert(offsetof(kesp_reading, time_ns) == 32 && offsetof(kesp_reading, source) == 40 &&
                  offsetof(kesp_reading, platform_status) == 44 &&
                  offsetof(kesp_reading, platform_headroom) == 48,
              "the reading's layout is fixed");
static_assert(KESP_READING_SIZE_V2 <= KESP_STRUCT_SIZE_MAX, "the reading fits the bound on sizes");
static_assert(KESP_PLATFORM_STATUS_NONE == kPlatformStatusNotAsked &&
                  KESP_PLATFORM_SCALE == kPlatformScale &&
                  KESP_SOURCES_PERIOD_NS == kSourcesPeriodNs &&
                  KESP_SOURCES_RETRY_NS == kSourcesRetryNs,
              "kesp_read.h says what the core does");

std::int32_t status_of(SourceStatus status) {
  switch (status) {
    case SourceStatus::reading:
      return KESP_STATUS_READING;
    case SourceStatus::missing:
      return KESP_STATUS_MISSING;
    case SourceStatus::refused:
      return KESP_STATUS_REFUSED;
    case SourceStatus::unopenable:
      return KESP_STATUS_UNOPENABLE;
    case SourceStatus::unreadable:
      return KESP_STATUS_UNREADABLE;
    case SourceStatus::no_number:
      return KESP_STATUS_NO_NUMBER;
    case SourceStatus::out_of_range:
      return KESP_STATUS_OUT_OF_RANGE;
    case SourceStatus::negative:
      return KESP_STATUS_NEGATIVE;
    case SourceStatus::not_ready:
      return KESP_STATUS_NOT_READY;
  }
  return KESP_STATUS_NO_NUMBER;  // not reached: every status is named above
}

// An entry's status through the sources' names, so that the header's codes
// are mapped once.
std::int32_t status_of(EntryStatus status) { return status_of(source_status(status)); }

std::int32_t source_of(Source source) {
  switch (source) {
    case Source::none:
      return KESP_SOURCE_NONE;
    case Source::driver:
      return KESP_SOURCE_DRIVER;
    case Source::platform_headroom:
      return KESP_SOURCE_PLATFORM_HEADROOM;
    case Source::platform_status:
      return KESP_SOURCE_PLATFORM_STATUS;
    case Source::zone:
      return KESP_SOURCE_ZONE;
  }
  return KESP_SOURCE_NONE;  // not reached: every source is named above
}

bool has_value(EntryStatus status) {
  return status == EntryStatus::reading || status == EntryStatus::negative;
}

}  // namespace

kesp_reading c_reading(const Reading& from) {
  const EntryReading& sensor = from.sensor;
  const EntryReading& limit = from.limit;
  kesp_reading reading{};
  reading.size = KESP_READING_SIZE_V2;
  reading.status = KESP_STATUS_READING;
  reading.entry = KESP_ENTRY_NONE;
  reading.temperature = has_value(sensor.status) ? sensor.value : 0;
  reading.limit = has_value(limit.status) ? limit.value : 0;
  reading.time_ns = from.time_ns;
  reading.source = KESP_SOURCE_NONE;
  reading.platform_status = KESP_PLATFORM_STATUS_NONE;
  reading.platform_headroom = std::numeric_limits<double>::quiet_NaN();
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
    reading.source = KESP_SOURCE_DRIVER;
  }
  return reading;
}

kesp_reading c_source_reading(const SourceReading& from) {
  if (from.from_driver) {
    return c_reading(from.driver);
  }
  const SourceAnswer& answer = from.answer;
  kesp_reading reading{};
  reading.size = KESP_READING_SIZE_V2;
  reading.status = status_of(answer.status);
  reading.time_ns = from.time_ns;
  reading.source = source_of(answer.source);
  reading.platform_status = answer.platform_status;
  reading.platform_headroom = static_cast<double>(answer.headroom);
  if (answer.status == SourceStatus::reading) {
    reading.entry = KESP_ENTRY_NONE;
    reading.temperature = answer.temperature;
    reading.limit = from.limit;
    // Both are zero or more: the difference fits in 32 bits.
    reading.headroom = from.limit - answer.temperature;
    reading.score = headroom_to_score(answer.temperature, from.limit);
    return reading;
  }
  reading.entry = answer.entry == SourceEntry::zone ? KESP_ENTRY_ZONE : KESP_ENTRY_PLATFORM;
  reading.error = answer.error;
  if (answer.status == SourceStatus::negative) {
    reading.temperature = answer.temperature;
    reading.limit = from.limit;
  }
  return reading;
}

void give_reading(const kesp_reading& filled, kesp_reading* reading, std::size_t size) {
  const std::size_t given =
      size >= KESP_READING_SIZE_V2 ? KESP_READING_SIZE_V2 : KESP_READING_SIZE_V1;
  // Copied whole, never stored through the caller's pointer: a reading at
  // any address is filled.
  kesp_reading sized = filled;
  sized.size = static_cast<std::uint32_t>(given);
  std::memcpy(reading, &sized, given);
  if (size > given) {
    std::memset(reinterpret_cast<unsigned char*>(reading) + given, 0, size - given);
  }
}

}  // namespace kesp
