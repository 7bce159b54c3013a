// A libkesp_read.so of a later version, as far as the plugin sees it: its
// reading has a status this version does not know, and so has its trend,
// with a rate and seconds left written.
#include <cstring>

#include "kesp_read.h"

extern "C" {
int32_t kesp_read(kesp_reading* reading, size_t size) {
  std::memset(reading, 0, size);
  reading->size = sizeof(*reading);
  reading->status = 42;
  reading->entry = KESP_ENTRY_SENSOR;
  return reading->status;
}

int32_t kesp_trend_init(kesp_trend* trend, size_t size) {
  std::memset(trend, 0, size);
  return KESP_TREND_TOO_FEW;
}

int32_t kesp_trend_add(kesp_trend* trend, int32_t /*temperature*/, int32_t /*limit*/,
                       int64_t /*time_ns*/) {
  trend->status = 99;
  trend->rate = 125.0;
  trend->seconds_left = 42.0;
  return trend->status;
}
}
