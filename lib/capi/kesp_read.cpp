// SPDX-License-Identifier: Apache-2.0
// libkesp_read.so: the reading with its reason, and the trend, under the C
// names of kesp_read.h. The core does the work; this maps its types to the
// header's.
#include "kesp_read.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "aligned_pointer.h"
#include "c_reading.h"
#include "kesp_core/reading.h"
#include "kesp_core/trend.h"

namespace {

static_assert(sizeof(kesp_trend) == KESP_TREND_SIZE_V1, "the trend's layout is fixed");
static_assert(offsetof(kesp_trend, state) == 24, "the trend's layout is fixed");
static_assert(sizeof(kesp::TrendState) <= sizeof(kesp_trend::state) - sizeof(std::uint64_t) &&
                  alignof(kesp::TrendState) <= alignof(std::uint64_t),
              "the estimator's state fits the room the header gives it, beside the last "
              "sample's source");

static_assert(KESP_READING_SIZE_V1 <= KESP_STRUCT_SIZE_MAX &&
                  KESP_TREND_SIZE_V1 <= KESP_STRUCT_SIZE_MAX,
              "every struct's first version fits the bound on sizes");

constexpr double kNoEstimate = std::numeric_limits<double>::infinity();

using kesp::size_taken;

// The source of the latest sample kesp_trend_add_reading() took, in the
// last word of the opaque state, past the estimator's: KESP_SOURCE_NONE
// (kesp_trend_init()'s zero) where it took none or the source was not said.
constexpr std::size_t kSourceWord = sizeof(kesp_trend::state) / sizeof(std::uint64_t) - 1;

// The estimator's state in the room the header gives it; its lifetime
// begins in kesp_trend_init().
kesp::TrendState* state_of(kesp_trend* trend) {
  return std::launder(reinterpret_cast<kesp::TrendState*>(trend->state));
}

bool is_trend(const kesp_trend* trend) {
  if (!kesp::is_aligned(trend) || !size_taken(trend->size, KESP_TREND_SIZE_V1)) {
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
    case kesp::TrendStatus::levelling:
      return KESP_TREND_LEVELLING;
  }
  return KESP_TREND_INVALID;  // not reached: every status is named above
}

}  // namespace

extern "C" std::int32_t kesp_read(kesp_reading* reading, std::size_t size) {
  if (reading == nullptr || !size_taken(size, KESP_READING_SIZE_V1)) {
    return KESP_STATUS_INVALID;
  }
  const kesp_reading filled = kesp::c_reading(kesp::reading());
  kesp::give_reading(filled, reading, size);
  return filled.status;
}

extern "C" std::int32_t kesp_trend_init(kesp_trend* trend, std::size_t size) {
  if (!kesp::is_aligned(trend) || !size_taken(size, KESP_TREND_SIZE_V1)) {
    return KESP_TREND_INVALID;
  }
  std::memset(trend, 0, size);
  trend->size = static_cast<std::uint32_t>(size);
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
  if (!kesp::is_aligned(reading)) {
    return KESP_TREND_INVALID;
  }
  if (reading->status != KESP_STATUS_READING) {
    // Not a sample: the trend says so and takes nothing.
    return kesp_trend_add(trend, -1, -1, reading->time_ns);
  }
  if (!is_trend(trend)) {
    return KESP_TREND_INVALID;
  }
  // A reading of another source than the previous sample's is on another
  // scale: the trend starts afresh from it. The source is read only where
  // the reading's size says it holds one.
  const std::int32_t source = reading->size >= KESP_READING_SIZE_V2 ? reading->source : 0;
  std::uint64_t& last_source = trend->state[kSourceWord];
  if (source != KESP_SOURCE_NONE && last_source != 0 &&
      last_source != static_cast<std::uint32_t>(source)) {
    kesp::trend_begin(state_of(trend));
  }
  const std::int32_t status =
      kesp_trend_add(trend, reading->temperature, reading->limit, reading->time_ns);
  if (source != KESP_SOURCE_NONE && status != KESP_TREND_INVALID &&
      status != KESP_TREND_NO_READING) {
    last_source = static_cast<std::uint32_t>(source);
  }
  return status;
}
