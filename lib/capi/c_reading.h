// The core's reading as kesp_read.h's struct: the one place that knows both.
#ifndef KESP_CAPI_C_READING_H
#define KESP_CAPI_C_READING_H

#include "kesp_core/reading.h"
#include "kesp_read.h"

namespace kesp {

// The struct kesp_read() fills, version 1: the first entry without a
// reading named (the sensor first), the numbers the score comes from.
kesp_reading c_reading(const Reading& from);

}  // namespace kesp

#endif  // KESP_CAPI_C_READING_H
