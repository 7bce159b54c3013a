#include "kesp_core/score.h"

#include <cerrno>
#include <cstdint>
#include <optional>

#include "kesp_core/entry_reading.h"
#include "kesp_core/headroom_score.h"

namespace kesp {
namespace {

// The score, with the caller's errno changed by whatever the readings met.
std::optional<std::int32_t> score_from_readings() {
  // The sensor is read first and the limit entry is opened whatever the
  // sensor gave, so a driver sees the same two opens on every call.
  const std::optional<std::int32_t> temperature = read_cpu_temperature();
  const std::optional<std::int32_t> limit = read_thermal_limit();
  if (!temperature || !limit || *temperature < 0 || *limit < 0) {
    return std::nullopt;  // negative is the driver's way of saying "unavailable"
  }
  return headroom_to_score(*temperature, *limit);
}

}  // namespace

std::optional<std::int32_t> score_if_available() {
  // A caller checking errno around its own calls must not find ours: a
  // failure is reported by the result and the diagnostic, which has already
  // carried the reason.
  const int caller_errno = errno;
  const std::optional<std::int32_t> score = score_from_readings();
  errno = caller_errno;
  return score;
}

std::int32_t score() {
  // What every failure returns; the same value as a genuine score of 0.
  constexpr std::int32_t kNoScore = 0;
  return score_if_available().value_or(kNoScore);
}

}  // namespace kesp
