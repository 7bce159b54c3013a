// Turns two valid readings into the score that kesp_score() returns.
#ifndef KESP_SRC_HEADROOM_SCORE_H
#define KESP_SRC_HEADROOM_SCORE_H

#include <cstdint>

// Both readings must be zero or more. Returns a score from -2 to 9.
std::int32_t headroom_to_score(std::int32_t temperature, std::int32_t limit);

#endif  // KESP_SRC_HEADROOM_SCORE_H
