// kesp-probe: prints kesp_score() as one integer a line, for checking the
// library on a device over adb and while bringing up a new board, and
// records it over time as lines, CSV or a JSON trace. It loads the
// libkesp.so beside it, so what it reports is what an app gets.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kesp.h"
#include "kesp_core/entry_paths.h"
#include "probe/entry_reading.h"
#include "probe/probe_options.h"
#include "probe/sample.h"
#include "probe/sample_lines.h"
#include "probe/sample_schedule.h"
#include "probe/stop_signals.h"
#include "probe/trace_file.h"

namespace {

using kesp_probe::Options;
using kesp_probe::Sample;
using kesp_probe::TraceFile;

kesp_probe::TraceSample trace_sample(const Sample& sample) {
  kesp_probe::TraceSample traced;
  traced.time_us = sample.time_us;
  traced.score = sample.score;
  traced.has_temperature = sample.sensor.has_value;
  traced.temperature = sample.sensor.value;
  traced.has_limit = sample.limit.has_value;
  traced.limit = sample.limit.value;
  return traced;
}

// Exit statuses: what was asked for cannot be done at all, or failed midway.
constexpr int kUnusable = 2;
constexpr int kFailed = 1;

int trace_error(const char* doing, const char* path, int status) {
  (void)std::fprintf(stderr, "kesp-probe: %s %s: %s\n", doing, path, std::strerror(errno));
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int status = kesp_probe::parse_options(argc, argv, &options);
  if (status >= 0) {
    return status;
  }
  TraceFile trace;
  if (options.trace_path != nullptr) {
    if (!kesp_probe::open_trace(options.trace_path, "kesp-probe", &trace)) {
      // Refused like a bad option, before any sample, and no file is left.
      return trace_error("cannot write the trace", options.trace_path, kUnusable);
    }
    kesp_probe::end_trace_on_stop_signals(trace.fd);
  }
  const bool read_entries = options.raw || trace.fd >= 0;
  const long long count = options.count > 0 ? options.count : (options.watch_ms > 0 ? -1 : 1);
  kesp_probe::print_header(options);
  const kesp_probe::Schedule schedule = kesp_probe::start_schedule(options.watch_ms);
  for (long long k = 0; count < 0 || k < count; ++k) {
    Sample sample;
    if (k > 0 && options.watch_ms > 0) {
      sample.time_us = kesp_probe::wait_for_sample(schedule, k);
    }
    sample.score = kesp_score();
    if (read_entries) {
      sample.sensor = kesp_probe::read_entry(kesp::kSensorPath, kesp::kSensorFields);
      sample.limit = kesp_probe::read_entry(kesp::kLimitPath, kesp::kLimitFields);
    }
    if (trace.fd >= 0) {
      kesp_probe::hold_stop_signals();
      const bool written = kesp_probe::write_trace_sample(trace, trace_sample(sample));
      kesp_probe::release_stop_signals();
      if (!written) {
        return trace_error("cannot write the trace", options.trace_path, kFailed);
      }
    }
    kesp_probe::print_sample(sample, options);
  }
  if (trace.fd >= 0) {
    // Held to the end: a stop signal now must not close the array again.
    kesp_probe::hold_stop_signals();
    if (!kesp_probe::close_trace(trace)) {
      return trace_error("cannot finish the trace", options.trace_path, kFailed);
    }
  }
  return 0;
}
