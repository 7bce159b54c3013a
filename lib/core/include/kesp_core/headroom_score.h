// SPDX-License-Identifier: Apache-2.0
// Turns two valid readings into the score that kesp_score() returns.
#ifndef KESP_CORE_HEADROOM_SCORE_H
#define KESP_CORE_HEADROOM_SCORE_H

#include <cstdint>

namespace kesp {

// Both readings must be zero or more. Returns a score from -2 to 9.
std::int32_t headroom_to_score(std::int32_t temperature, std::int32_t limit);

}  // namespace kesp

#endif  // KESP_CORE_HEADROOM_SCORE_H
