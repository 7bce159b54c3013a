// SPDX-License-Identifier: Apache-2.0
// An independent reading of the two entries' formats, written from the rules
// the library documents rather than from its code, and the score bands from
// the library's one table of them: the fuzz targets hold every score the
// library returns against it.
#ifndef KESP_FUZZ_FORMAT_REFERENCE_H
#define KESP_FUZZ_FORMAT_REFERENCE_H

#include <optional>
#include <string_view>

namespace kesp_fuzz {

// The score kesp_score() must return when the sensor entry holds `sensor`
// and the limit entry holds `limit`, both files that open.
int reference_score(std::string_view sensor, std::string_view limit);

// The reading of an entry holding `fields` numbers, the last being the
// reading: none when the text is not of the format. A number past the 32-bit
// range is given as it is, its magnitude capped at 2^40.
std::optional<long long> reference_number(std::string_view text, int fields);

// The score of a headroom, limit minus temperature, by the bands table.
int score_band(long long headroom);

}  // namespace kesp_fuzz

#endif  // KESP_FUZZ_FORMAT_REFERENCE_H
