// Samples as a JSON trace in the trace-event format, which ui.perfetto.dev
// and chrome://tracing open: counter events ("ph":"C") with timestamps in
// microseconds, one counter track each for the score ("kesp"/"score"), the
// temperature ("CPU"/"temperature") and the limit ("thermal"/"limit"), the
// latter two in the driver's unit. Perfetto names the tracks "kesp score",
// "CPU temperature" and "thermal limit".
//
// One event a line, each sample's events in a single write(2), so the
// kernel holds every sample as soon as it is taken. The file is the JSON
// array's opening bracket and the events joined by ",\n": cut off at any
// point, as when a device reboots mid-run, it is a trace that the format's
// readers take (they allow the closing bracket to be missing), and the
// closing text appended at a sample boundary, even from a signal handler,
// always makes it valid JSON.
#ifndef KESP_TOOLS_TRACE_FILE_H
#define KESP_TOOLS_TRACE_FILE_H

#include <cstdint>

namespace kesp_probe {

struct TraceSample {
  long long time_us = 0;
  std::int32_t score = 0;
  bool has_temperature = false;
  std::int32_t temperature = 0;
  bool has_limit = false;
  std::int32_t limit = 0;
};

struct TraceFile {
  int fd = -1;
  int pid = 0;  // of the process the tracks belong to
};

// Creates or truncates `path` and writes the opening of the trace, with
// `process` as the name of this process's tracks. False, with errno set,
// when that fails; no file is then left at `path`.
bool open_trace(const char* path, const char* process, TraceFile* trace);

// False, with errno set, when the events could not be written whole.
bool write_trace_sample(const TraceFile& trace, const TraceSample& sample);

// Completes the JSON array and closes the file; false, with errno set,
// when either fails.
bool close_trace(const TraceFile& trace);

// The closing text alone, with only async-signal-safe calls, for a
// descriptor whose last write ended with a sample.
void write_trace_end(int fd);

}  // namespace kesp_probe

#endif  // KESP_TOOLS_TRACE_FILE_H
