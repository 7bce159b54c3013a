// SPDX-License-Identifier: Apache-2.0
// What the readers of the two formats share: both are kesp-probe's
// recordings, so a time and a sample are taken in the same way.
#ifndef KESP_RECORDING_READER_PARTS_H
#define KESP_RECORDING_READER_PARTS_H

#include <cstdint>
#include <string>

#include "recording_reader.h"

namespace kesp_recording {

// Where in a file a problem is, for its one line of error.
struct Place {
  const std::string& name;
  int line;
};

[[noreturn]] void refuse(const Place& place, const std::string& why);

// A time in milliseconds as the probe prints it, "1250" or "1250.125",
// in nanoseconds; refused when it is not such a number, or is more than a
// signed 64-bit count of nanoseconds holds.
std::int64_t milliseconds_to_ns(const std::string& text, const Place& place);

// A time stamp in microseconds, "1250" or "1250.5", in nanoseconds, as
// milliseconds_to_ns takes milliseconds. `what` names it in the refusals.
std::int64_t microseconds_to_ns(const std::string& text, const Place& place);

// The trend's seconds left, "12.5", in nanoseconds, as milliseconds_to_ns
// takes milliseconds.
std::int64_t seconds_to_ns(const std::string& text, const Place& place);

// A decimal integer, "-5" or "45000", that fits in 64 bits; false when the
// text is no such number. `too_large` is set when it is one, but too large.
bool parse_integer(const std::string& text, std::int64_t* value, bool* too_large);

// `text` as an error line echoes it: cut to 40 bytes or so, with control
// bytes, backslashes and bytes past ASCII written as \xNN.
std::string echoed(const std::string& text);

// A score as the recording writes it, "-2" to "9"; refused when it is none.
int score_of(const std::string& text, const Place& place);

// A status's number as the trace writes it, "0" to the last of
// kStatusWords; refused when it is none.
int status_of_number(const std::string& text, const Place& place);

// The platform's headroom, a decimal number as milliseconds_to_ns takes
// one ("0.85", "1", ".5"), finite as a double; returned as written, and
// refused when it is negative, infinite or no such number.
std::string platform_headroom_of(const std::string& text, const Place& place);

// The platform's status, an integer from kLowestPlatformStatus to
// kHighestPlatformStatus; refused when it is none.
int platform_status_of(const std::string& text, const Place& place);

// A source's number as the trace writes it, "0" to the last of
// kSourceWords; refused when it is none.
int source_of_number(const std::string& text, const Place& place);

// Refuses a field, or a trace's string or number, longer than
// kMaxFieldBytes.
void check_field_size(std::size_t size, const Place& place);

// An entry that held `value`.
RecordedEntry reading(std::int64_t value);

// Adds `sample`, refused when it comes before the sample before it.
void add_sample(Recording* recording, RecordedSample sample, const Place& place);

// kesp-probe's CSV, the text from its header on.
Recording parse_csv_recording(const std::string& text, const std::string& name);

// kesp-probe's JSON trace, also one cut off after any event.
Recording parse_trace_recording(const std::string& text, const std::string& name);

}  // namespace kesp_recording

#endif  // KESP_RECORDING_READER_PARTS_H
