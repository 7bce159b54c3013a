// One sample of kesp-probe: the library's score, and what the probe read
// of the two entries itself just after.
#ifndef KESP_TOOLS_SAMPLE_H
#define KESP_TOOLS_SAMPLE_H

#include <cstdint>

#include "entry_reading.h"

namespace kesp_probe {

struct Sample {
  long long time_us = 0;  // since the first sample, on the monotonic clock
  std::int32_t score = 0;
  EntryReading sensor;  // read only when an output needs it
  EntryReading limit;
};

}  // namespace kesp_probe

#endif  // KESP_TOOLS_SAMPLE_H
