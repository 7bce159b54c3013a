// SPDX-License-Identifier: Apache-2.0
// The core's reading as kesp_read.h's struct: the one place that knows both.
#ifndef KESP_CAPI_C_READING_H
#define KESP_CAPI_C_READING_H

#include <cstddef>

#include "kesp_core/reading.h"
#include "kesp_core/sources.h"
#include "kesp_read.h"

namespace kesp {

// Whether a caller's size is one a call takes for a struct whose first
// version is `first_size` bytes: at least that, and at most the bound that
// every struct of kesp_read.h shares, so that no size (SIZE_MAX, a length
// gone negative) can have a call write past the caller's memory. Every call
// that takes a struct and its size asks this first, and writes nothing
// when the answer is no.
constexpr bool size_taken(std::size_t size, std::size_t first_size) {
  return size >= first_size && size <= KESP_STRUCT_SIZE_MAX;
}

// The struct kesp_read() fills, version 2: the first entry without a
// reading named (the sensor first), the numbers the score comes from, the
// driver as its source for a reading, and the platform not asked.
kesp_reading c_reading(const Reading& from);

// The struct kesp_sources_read() fills, from whichever source answered.
kesp_reading c_source_reading(const SourceReading& from);

// Copies `filled` into the caller's struct of `size` bytes (size_taken()
// for the reading): the whole versions the caller's header knows, `size`
// saying how many bytes, and zeroes past them, which a caller built
// against a later header reads as fields this version does not fill.
void give_reading(const kesp_reading& filled, kesp_reading* reading, std::size_t size);

}  // namespace kesp

#endif  // KESP_CAPI_C_READING_H
