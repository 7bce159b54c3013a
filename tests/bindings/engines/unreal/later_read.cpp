// SPDX-License-Identifier: Apache-2.0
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

// Its trace has no counters to write to.
int32_t kesp_trace_init(kesp_trace* trace, size_t size) {
  std::memset(trace, 0, size);
  return 0;
}

int32_t kesp_trace_reading(kesp_trace* /*trace*/, const kesp_reading* /*reading*/,
                           const kesp_trend* /*trend*/) {
  return KESP_TRACE_UNSUPPORTED;
}

int32_t kesp_trend_add(kesp_trend* trend, int32_t /*temperature*/, int32_t /*limit*/,
                       int64_t /*time_ns*/) {
  trend->status = 99;
  trend->rate = 125.0;
  trend->seconds_left = 42.0;
  return trend->status;
}
}

// Its watcher says what this version does not know: a report of a later
// kind (7) on a reading at time 1, and a later refusal (-5) on any other.
extern "C" {
int32_t kesp_watch_init(kesp_watch* watch, size_t size, int64_t /*rise_dwell_ns*/) {
  std::memset(watch, 0, size);
  watch->status = -1;
  return KESP_WATCH_NONE;
}

int32_t kesp_watch_add(kesp_watch* watch, const kesp_reading* reading) {
  if (reading->time_ns != 1) {
    return -5;
  }
  watch->event = 7;
  watch->status = reading->status;
  watch->score = 3;
  return watch->event;
}
}

// Its sources answer from a source of a later kind (9): kesp answers,
// through a source this version names None.
extern "C" {
int32_t kesp_trend_add_reading(kesp_trend* trend, const kesp_reading* reading) {
  return kesp_trend_add(trend, reading->temperature, reading->limit, reading->time_ns);
}

int32_t kesp_sources_init(kesp_sources* sources, size_t size, int32_t /*flags*/,
                          const char* /*zone_type*/, int32_t /*zone_limit*/) {
  std::memset(sources, 0, size);
  return 0;
}

int32_t kesp_sources_read(kesp_sources* /*sources*/, kesp_reading* reading, size_t size) {
  const int32_t status = kesp_read(reading, size);
  reading->source = 9;
  return status;
}

int32_t kesp_sources_read_hooked(kesp_sources* sources, kesp_reading* reading, size_t size,
                                 kesp_headroom_hook /*hook*/, void* /*context*/) {
  return kesp_sources_read(sources, reading, size);
}

void kesp_sources_close(kesp_sources* /*sources*/) {}

int32_t kesp_available() { return 9; }
}
