// libkesp_read.so: the reading with its reason, and the trend, under the C
// names of kesp_read.h. The core does the work; this maps its types to the
// header's.
#include "kesp_read.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>

#include "kesp_core/entry_paths.h"
#include "kesp_core/headroom_score.h"
#include "kesp_core/trend.h"
#include "read/entry_reason.h"

namespace {

using kesp::read::EntryReading;
using kesp::read::EntryStatus;
using kesp::read::read_entry;

static_assert(sizeof(kesp_reading) == KESP_READING_SIZE_V1, "the reading's layout is fixed");
static_assert(offsetof(kesp_reading, time_ns) == 32, "the reading's layout is fixed");
static_assert(sizeof(kesp_trend) == KESP_TREND_SIZE_V1, "the trend's layout is fixed");
static_assert(offsetof(kesp_trend, state) == 24, "the trend's layout is fixed");
static_assert(sizeof(kesp::TrendState) <= sizeof(kesp_trend::state) &&
                  alignof(kesp::TrendState) <= alignof(std::uint64_t),
              "the estimator's state fits the room the header gives it");

constexpr double kNoEstimate = std::numeric_limits<double>::infinity();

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

// The estimator's state in the room the header gives it; its lifetime
// begins in kesp_trend_init().
kesp::TrendState* state_of(kesp_trend* trend) {
  return std::launder(reinterpret_cast<kesp::TrendState*>(trend->state));
}

bool is_trend(const kesp_trend* trend) {
  if (trend == nullptr || trend->size < KESP_TREND_SIZE_V1) {
    return false;
  }
  std::uint32_t magic = 0;
  std::memcpy(&magic, trend->state, sizeof magic);  // TrendState begins with it
  return magic == kesp::kTrendMagic;
}

std::int32_t trend_status_of(kesp::TrendStatus status) {
  switch (status) {
    case kesp::TrendStatus::rising:
      return KESP_TREND_RISING;
    case kesp::TrendStatus::flat:
      return KESP_TREND_FLAT;
    case kesp::TrendStatus::falling:
      return KESP_TREND_FALLING;
    case kesp::TrendStatus::noisy:
      return KESP_TREND_NOISY;
    case kesp::TrendStatus::too_few:
      return KESP_TREND_TOO_FEW;
    case kesp::TrendStatus::no_reading:
      return KESP_TREND_NO_READING;
    case kesp::TrendStatus::invalid:
      return KESP_TREND_INVALID;
  }
  return KESP_TREND_INVALID;  // not reached: every status is named above
}

}  // namespace

extern "C" std::int32_t kesp_read(kesp_reading* reading, std::size_t size) {
  if (reading == nullptr || size < KESP_READING_SIZE_V1) {
    return KESP_STATUS_INVALID;
  }
  // The status carries the reason: the caller's errno stays as it was.
  const int caller_errno = errno;
  const EntryReading sensor = read_entry(kesp::kSensorPath, kesp::kSensorFields);
  const std::int64_t time_ns = monotonic_ns();
  const EntryReading limit = read_entry(kesp::kLimitPath, kesp::kLimitFields);
  errno = caller_errno;
  const kesp_reading filled = reading_of(sensor, limit, time_ns);
  // A caller built against a later header has a larger struct: the fields
  // this version does not know read as zero.
  std::memcpy(reading, &filled, sizeof filled);
  if (size > sizeof filled) {
    std::memset(reinterpret_cast<unsigned char*>(reading) + sizeof filled, 0, size - sizeof filled);
  }
  return filled.status;
}

extern "C" std::int32_t kesp_trend_init(kesp_trend* trend, std::size_t size) {
  if (trend == nullptr || size < KESP_TREND_SIZE_V1) {
    return KESP_TREND_INVALID;
  }
  std::memset(trend, 0, sizeof *trend);
  constexpr std::size_t kLargestSize = std::numeric_limits<std::uint32_t>::max();
  trend->size = static_cast<std::uint32_t>(size < kLargestSize ? size : kLargestSize);
  trend->status = KESP_TREND_TOO_FEW;
  trend->rate = 0.0;
  trend->seconds_left = kNoEstimate;
  kesp::trend_begin(new (trend->state) kesp::TrendState);
  return trend->status;
}

extern "C" std::int32_t kesp_trend_add(kesp_trend* trend, std::int32_t temperature,
                                       std::int32_t limit, std::int64_t time_ns) {
  if (!is_trend(trend)) {
    return KESP_TREND_INVALID;
  }
  const kesp::TrendEstimate estimate =
      kesp::trend_add(state_of(trend), temperature, limit, time_ns);
  if (estimate.status == kesp::TrendStatus::invalid) {
    return KESP_TREND_INVALID;
  }
  trend->status = trend_status_of(estimate.status);
  trend->rate = estimate.rate;
  trend->seconds_left = estimate.seconds_left;
  return trend->status;
}

extern "C" std::int32_t kesp_trend_add_reading(kesp_trend* trend, const kesp_reading* reading) {
  if (reading == nullptr) {
    return KESP_TREND_INVALID;
  }
  if (reading->status != KESP_STATUS_READING) {
    // Not a sample: the trend says so and takes nothing.
    return kesp_trend_add(trend, -1, -1, reading->time_ns);
  }
  return kesp_trend_add(trend, reading->temperature, reading->limit, reading->time_ns);
}
