#include "kesp.h"

#include <cstdint>

#include "headroom_score.h"
#include "thermal_readings.h"

namespace {
// What every failure returns; the same value as a genuine score of 0.
constexpr std::int32_t kNoScore = 0;
}  // namespace

extern "C" std::int32_t kesp_score() {
  // The sensor is read first and the limit entry is opened whatever the
  // sensor gave, so a driver sees the same two opens on every call.
  const std::int32_t temperature = read_cpu_temperature();
  std::int32_t limit = -1;  // set by every read that opened the entry
  if (!read_thermal_limit(&limit)) {
    return kNoScore;
  }
  if (temperature < 0 || limit < 0) {
    return kNoScore;
  }
  return headroom_to_score(temperature, limit);
}
