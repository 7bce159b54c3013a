// The whole of a call: both entries read, checked and mapped to a score.
// libkesp.so exports score() as kesp_score(); the Java entry point links
// this too, and uses score_if_available() to tell "no reading" from 0.
#ifndef KESP_CORE_SCORE_H
#define KESP_CORE_SCORE_H

#include <cstdint>
#include <optional>

namespace kesp {

// The score from -2 to 9, or none when an entry cannot be opened (with the
// diagnostic on standard error) or a reading is missing or negative. The
// caller's errno is as it was.
std::optional<std::int32_t> score_if_available();

// What kesp_score() returns: the score, or 0 for every failure.
std::int32_t score();

}  // namespace kesp

#endif  // KESP_CORE_SCORE_H
