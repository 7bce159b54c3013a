// SPDX-License-Identifier: Apache-2.0
// The entries as stdio's fscanf reads them, with the conversions the library
// once used ("%lld" for the sensor, "%*d,%*d,%*d,%*d,%lld" for the limit)
// over the entry's bytes in memory. It holds the library to its earlier
// results wherever those were defined.
#ifndef KESP_FUZZ_STDIO_REFERENCE_H
#define KESP_FUZZ_STDIO_REFERENCE_H

#include <optional>
#include <string_view>

namespace kesp_fuzz {

// The score kesp_score() gave through fscanf, or nothing where that was
// undefined or differed between C libraries: a number the conversions take
// that does not fit 64 bits, or a numeric field of 512 characters or more.
std::optional<int> stdio_reference_score(std::string_view sensor, std::string_view limit);

}  // namespace kesp_fuzz

#endif  // KESP_FUZZ_STDIO_REFERENCE_H
