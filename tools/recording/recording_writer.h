// SPDX-License-Identifier: Apache-2.0
// The writer of kesp-probe's two recording formats: its CSV lines and its
// JSON trace (docs/recording-format.md; the names in recording_format.h).
// Like the probe, which ships, it needs nothing but the C library: no
// exception, no heap, text put together in fixed buffers.
//
// The trace is in the trace-event format, which ui.perfetto.dev and
// chrome://tracing open: counter events ("ph":"C") with timestamps in
// microseconds, one counter track each for the score, the temperature and
// the limit, the latter two in the driver's unit.
//
// The trace file is a whole JSON array from the moment it appears at its
// path: its opening is written before it is renamed there, and then each
// sample's events are written in one pwrite(2) together with the closing
// bracket, over the closing bracket of the sample before. Every signal is
// held back for the length of that write, so a stop signal, left at its
// default action (or ignored, as inherited), ends the process only between
// writes, with the file valid; no handler is needed. Even SIGKILL, which
// cannot be held back, leaves the path absent, as it was, or a valid trace
// (a write cut short by it leaves a trace cut off, which the readers take).
// Only a regular file is replaced: a FIFO or a device can block a write for
// ever or never hold the trace at all.
#ifndef KESP_RECORDING_RECORDING_WRITER_H
#define KESP_RECORDING_RECORDING_WRITER_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kesp_recording {

// Writes all of `text`, on through short writes and EINTR. False, with
// errno set, when a write fails.
bool write_all(int fd, const char* text, std::size_t size);

// Text put together piece by piece in a fixed buffer: cut short rather than
// overrun, and then no longer fits().
class Text {
 public:
  void add(const char* text);
  void add_byte(char byte);
  // In decimal, zero-padded to at least `digits` digits.
  void add_number(long long value, int digits = 1);

  [[nodiscard]] const char* data() const { return text_; }
  [[nodiscard]] std::size_t size() const { return used_; }
  [[nodiscard]] bool fits() const { return fits_; }

 private:
  static constexpr std::size_t kMax = 4096;
  char text_[kMax] = "";
  std::size_t used_ = 0;
  bool fits_ = true;
};

// One sample: the library's score, why there is one or not, and the
// readings of the two entries, none where an entry could not be opened or
// holds no reading.
struct Sample {
  long long time_us = 0;  // since the first sample
  std::int32_t score = 0;
  std::int32_t status = -1;  // kesp_read()'s status; below 0: none known
  std::optional<std::int32_t> temperature;
  std::optional<std::int32_t> limit;
  // The trend's seconds left until the limit, in milliseconds, while the
  // temperature rises; below 0: none.
  long long seconds_left_ms = -1;
  std::int32_t source = -1;  // kesp_sources_read()'s source; below 0: none known
  // The platform's headroom and status as last asked: none where the
  // headroom is NaN, infinite or negative, or the status outside -1 to 6.
  double platform_headroom = -1;
  std::int32_t platform_status = -2;
};

// ---- The CSV ----

// The header line: the time's, the score's, the status's and the source's
// columns, with `readings` the temperature's and the limit's, then the
// seconds left's and the platform's two.
void add_csv_header(Text* line, bool readings);

// One sample's line, under that header: a reading the probe has not is an
// empty field.
void add_csv_row(Text* line, const Sample& sample, bool readings);

// Microseconds as milliseconds with three decimals, "1250.125": the CSV's
// time, and the time on the probe's plain lines.
void add_milliseconds(Text* line, long long microseconds);

// ---- The JSON trace ----

struct TraceFile {
  int fd = -1;
  int pid = 0;    // of the process the tracks belong to
  off_t end = 0;  // where the closing bracket starts
};

// Begins the trace at `path` so that `path` is at every moment absent, the
// file that was there, or a whole trace: the trace's opening, with
// `process` as the name of this process's tracks, is written to a new file
// in the same directory, which is then put at `path` (at the file a
// symbolic link there leads to, the link kept): linked there when the file
// system can make a file without a name and nothing is there, else renamed
// over what is. A file that was there must be a regular one, whose
// permissions the trace takes. Returns nullptr, or what is wrong; `path` is
// then as it was, and no new file left. Only SIGKILL, which no process can
// hold back, can leave one, named .kesp-probe-*, and only in the moment
// between its naming and its rename.
const char* open_trace(const char* path, const char* process, TraceFile* trace);

// Adds one sample. False, with errno set, when it could not be written
// whole; the file then ends, closed, with the sample before.
bool write_trace_sample(TraceFile* trace, const Sample& sample);

// Closes the file, which is whole already. False, with errno set, when the
// file system reports a failure.
bool close_trace(TraceFile* trace);

}  // namespace kesp_recording

#endif  // KESP_RECORDING_RECORDING_WRITER_H
