// SPDX-License-Identifier: Apache-2.0
// The names of kesp-probe's two recording formats, the CSV and the JSON
// trace, written down once: the probe writes them, the replay reads them
// back, libkesp_read.so names its system trace counters after them, and
// scripts/plot and the tests' helpers read them from this file (each a
// `constexpr char kName[] = "text";` on a line of its own, which is how
// they find them). docs/recording-format.md describes both formats.
#ifndef KESP_RECORDING_RECORDING_FORMAT_H
#define KESP_RECORDING_RECORDING_FORMAT_H

namespace kesp_recording {

// The version of the formats that docs/recording-format.md describes; a
// reader of one version reads the recordings of every earlier one.
inline constexpr int kFormatVersion = 5;

// The bounds every reader holds a recording to: the most it reads of a file
// or a pipe (1 GiB), and the most bytes a CSV field, or a string or number
// of a trace, may hold.
inline constexpr long long kMaxRecordingBytes = 1073741824;
inline constexpr int kMaxFieldBytes = 4096;

// A recording whose readings, its temperatures and limits, are all below
// this (1 °C in the driver's millidegrees), some above 0, looks written in
// degrees: 85 for 85000. Its readers take it, and warn in one line.
inline constexpr int kDegreesBelow = 1000;

// The CSV's columns, named on its header line; the trace's counter events
// carry the same names as their values' keys.
inline constexpr char kTimeColumn[] = "time_ms";  // milliseconds since the first sample
inline constexpr char kScoreColumn[] = "score";
inline constexpr char kTemperatureColumn[] = "temperature";  // the sensor's reading
inline constexpr char kLimitColumn[] = "limit";              // the limit entry's reading
// Why the sample has a score or not: kesp_read()'s status (kesp_read.h), in
// the CSV as the word below, in the trace as its number, an argument of the
// score's events.
inline constexpr char kStatusColumn[] = "status";
// While the temperature rises, the trend's estimate of the seconds left
// until the limit (kesp_trend_add_reading()'s seconds_left, the probe's own
// trend over its samples): in the CSV a column, empty when it is not rising;
// in the trace an argument of the score's events beside the status, left
// out then.
inline constexpr char kSecondsLeftColumn[] = "seconds_left";
// Which source gave the reading (kesp_sources_read()'s source, kesp_read.h):
// in the CSV as the word below, in the trace as its number, beside the
// status.
inline constexpr char kSourceColumn[] = "source";
// The platform's raw thermal headroom (1.0 at its SEVERE threshold) and its
// thermal status (-1, its ERROR, to 6, SHUTDOWN) as last asked: empty in
// the CSV, and left out of the trace, where the platform gave none.
inline constexpr char kPlatformHeadroomColumn[] = "platform_headroom";
inline constexpr char kPlatformStatusColumn[] = "platform_status";
inline constexpr int kLowestPlatformStatus = -1;
inline constexpr int kHighestPlatformStatus = 6;

// The status column's words, by the status's value in kesp_read.h.
inline constexpr const char* kStatusWords[] = {
    "reading",      "missing",  "refused", "unopenable", "unreadable", "no_number",
    "out_of_range", "negative", "invalid", "not_loaded", "not_ready",
};

// The source column's words, by the source's value in kesp_read.h.
inline constexpr const char* kSourceWords[] = {
    "none", "driver", "platform_headroom", "platform_status", "zone",
};

// A CSV field that stands for an entry which is there but refuses to be
// opened, as a security policy can refuse an app (written by hand: the
// probe leaves such a field empty).
inline constexpr char kUnopenableField[] = "unopenable";

// The trace's counter tracks: each event's "name", whose "args" hold one
// value under the column's name above.
inline constexpr char kScoreTrack[] = "kesp";
inline constexpr char kTemperatureTrack[] = "CPU";
inline constexpr char kLimitTrack[] = "thermal";
// The platform's headroom and status, under their columns' names; present
// when the sample has either.
inline constexpr char kPlatformTrack[] = "platform";

// The system trace's counters (kesp_trace_reading(), docs/trace.md) are
// named "TRACK KEY" from the names above, as a trace viewer names a JSON
// counter's values: "kesp score", "kesp status", "kesp source", "kesp
// seconds_left", "CPU temperature", and the headroom, which neither format
// records, under the score's track with this key. libkesp_read.so reads
// them from here too (lib/capi/trace_counters.h).
inline constexpr char kHeadroomKey[] = "headroom";

}  // namespace kesp_recording

#endif  // KESP_RECORDING_RECORDING_FORMAT_H
