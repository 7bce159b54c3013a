// SPDX-License-Identifier: Apache-2.0
// The whole of a call: both entries read, checked and mapped to a score.
// libkesp.so exports score() as kesp_score(); the Java entry point links
// this too, and uses score_if_available() to tell "no reading" from 0.
#ifndef KESP_CORE_SCORE_H
#define KESP_CORE_SCORE_H

#include <cstdint>
#include <optional>

namespace kesp {

// The score from -2 to 9 from the entries at these paths, or none where
// score_from() gives 0 for a failure: an entry that cannot be opened (with
// the diagnostic), or a reading that is missing, out of range or negative.
std::optional<std::int32_t> score_if_available_from(const char* sensor_path,
                                                    const char* limit_path);

// The score from the entries at these paths, as kesp_score() gives it for
// the fixed paths: the sensor read first, the limit entry opened whatever
// the sensor gave, "Failed to open Tj path:" through perror (with the
// open's errno) for each entry that cannot be opened, in that order (the
// sensor's line before the limit entry is opened), 0 for every failure,
// errno kept.
std::int32_t score_from(const char* sensor_path, const char* limit_path);

// The same two at the driver's fixed paths (entry_paths.h); score() is what
// kesp_score() returns.
std::optional<std::int32_t> score_if_available();
std::int32_t score();

}  // namespace kesp

#endif  // KESP_CORE_SCORE_H
