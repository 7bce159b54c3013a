// The reading with its reason, as kesp_read() gives it: both entries read
// as kesp_score() reads them, the first one without a reading named, the
// numbers the score comes from and when the temperature was taken.
#ifndef KESP_CORE_READING_H
#define KESP_CORE_READING_H

#include "kesp_read.h"

namespace kesp {

// The reading from the entries at these paths. No diagnostic, errno as the
// caller had it, no lock, no allocation: two entries read and the clock.
kesp_reading reading_from(const char* sensor_path, const char* limit_path);

// reading_from() the driver's fixed paths.
kesp_reading reading();

}  // namespace kesp

#endif  // KESP_CORE_READING_H
