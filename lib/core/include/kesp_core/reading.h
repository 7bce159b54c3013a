// SPDX-License-Identifier: Apache-2.0
// The reading with its reason: both entries read as kesp_score() reads
// them, each with its status, and when the temperature was taken. The C
// entry point turns it into the public struct (capi/c_reading.h).
#ifndef KESP_CORE_READING_H
#define KESP_CORE_READING_H

#include <cstdint>

#include "kesp_core/entry_reading.h"

namespace kesp {

struct Reading {
  EntryReading sensor;
  EntryReading limit;
  std::int64_t time_ns;  // CLOCK_MONOTONIC when the sensor was read; 0 if the clock failed
};

// The reading from the entries at these paths. No diagnostic, errno as the
// caller had it, no lock, no allocation: two entries read and the clock.
Reading reading_from(const char* sensor_path, const char* limit_path);

// reading_from() the driver's fixed paths.
Reading reading();

}  // namespace kesp

#endif  // KESP_CORE_READING_H
