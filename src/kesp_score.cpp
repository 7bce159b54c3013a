#include "kesp.h"

#include <cerrno>
#include <cstdint>

#include "headroom_score.h"
#include "thermal_readings.h"

namespace {
// What every failure returns; the same value as a genuine score of 0.
constexpr std::int32_t kNoScore = 0;

// The score, with the caller's errno changed by whatever the readings met.
std::int32_t score_from_readings() {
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
}  // namespace

extern "C" std::int32_t kesp_score() {
  // A caller checking errno around its own calls must not find ours: a
  // failure is reported by the score and the diagnostic, which has already
  // carried the reason.
  const int caller_errno = errno;
  const std::int32_t score = score_from_readings();
  errno = caller_errno;
  return score;
}
