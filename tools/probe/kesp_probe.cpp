// SPDX-License-Identifier: Apache-2.0
// kesp-probe: prints kesp_score() as one integer a line, for checking the
// library on a device over adb and while bringing up a new board, and
// records it over time as lines, CSV or a JSON trace. It loads the
// libkesp.so beside it, so what it reports is what an app gets.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "c_reading.h"
#include "echoed.h"
#include "kesp.h"
#include "kesp_core/entry_paths.h"
#include "kesp_core/entry_reading.h"
#include "kesp_core/reading.h"
#include "kesp_read.h"
#include "recording_writer.h"
#include "trace_counters.h"

namespace {

using kesp_recording::Sample;
using kesp_recording::Text;

// What was asked for cannot be done at all (refused before anything is
// done), or it failed midway.
constexpr int kExitFailed = 1;
constexpr int kExitUnusable = 2;

// Makes sure descriptors 0, 1 and 2 are open, with /dev/null opened
// read-only in place of one that is closed, so that no file opened later
// takes its number and writes meant for standard output or error still
// fail. Call it before opening anything. False when /dev/null cannot be had.
bool open_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
      continue;
    }
    // The lowest free number, which is `fd` as those below it are open;
    // without O_CLOEXEC, as a standard descriptor is.
    const int null = ::open("/dev/null", O_RDONLY);  // NOLINT(android-cloexec-open)
    if (null != fd) {
      if (null >= 0) {
        (void)::close(null);
      }
      return false;
    }
  }
  return true;
}

// ---- The command line ----

// The usage, with the entries' paths put in where it names them.
constexpr const char kUsageToSensor[] =
    "usage: kesp-probe [--watch MS [--time] [--csv] [--trace FILE]] [--count N] [--raw]\n"
    "                  [--atrace]\n"
    "       kesp-probe --help | -h | --version\n"
    "Prints the thermal headroom score of libkesp.so, from -2 (well above the thermal\n"
    "limit) to 9 (far below it), one integer a line; 0 is also what a failure gives,\n"
    "and the library's diagnostics go to standard error.\n"
    "  --watch MS    sample every MS milliseconds (1 to 86400000) until interrupted:\n"
    "                sample k is due k*MS after the first, and taken at once if late\n"
    "  --count N     stop after N samples (default: 1, or unlimited with --watch)\n"
    "  --raw         add the first line of ";
constexpr const char kUsageToLimit[] = " and of ";
constexpr const char kUsageRest[] =
    ",\n"
    "                tab-separated, as the probe reads them itself ('-' when missing;\n"
    "                tabs, CRs, backslashes and control bytes as \\t, \\r, \\\\, \\xNN)\n"
    "  --time        start each line with the milliseconds since the first sample\n"
    "  --csv         comma-separated values under a header line that names them: the\n"
    "                time, the score and the reading's status (reading, missing, refused,\n"
    "                unopenable, unreadable, no_number, out_of_range, negative, ...) as\n"
    "                an app reads them through the sources (libkesp_read.so), the\n"
    "                source (driver, platform_headroom, platform_status, zone or none),\n"
    "                with --raw the two readings (empty when not readable), the trend's\n"
    "                seconds left to the limit (empty unless it is rising), and the\n"
    "                platform's headroom and status (empty where it gave none)\n"
    "  --trace FILE  also write the samples to FILE, a regular file, as JSON trace\n"
    "                events, for ui.perfetto.dev or chrome://tracing\n"
    "  --atrace      also put each sample on the system trace's counters, as an app\n"
    "                does with kesp_trace_reading() (API 29+), while a system trace\n"
    "                records this process\n"
    "  --help, -h    print this and exit\n"
    "  --version     print the version and exit\n";

struct Options {
  long watch_ms = 0;  // 0: one round of samples, no schedule
  long count = 0;     // 0: the default, 1 or unlimited with --watch
  bool raw = false;
  bool time = false;
  bool csv = false;
  const char* trace_path = nullptr;
  bool atrace = false;
};

constexpr long kMaxMilliseconds = 86400000;  // a day
constexpr int kGoOn = -1;

int usage_error(const char* what, const char* value) {
  (void)std::fprintf(stderr, "kesp-probe: %s%s (see --help)\n", what,
                     kesp_recording::echoed_name(value).text);
  return kExitUnusable;
}

// Standard output failed: one line, and the status of a run that failed.
int output_error() {
  (void)std::fprintf(stderr, "kesp-probe: cannot write standard output: %s\n",
                     std::strerror(errno));
  return kExitFailed;
}

bool print(const Text& text) {
  return text.fits() && kesp_recording::write_all(STDOUT_FILENO, text.data(), text.size());
}

// A whole decimal number from 1 to `max`, or 0 when `text` is not one.
long positive(const char* text, long max) {
  if (text == nullptr || *text < '0' || *text > '9') {
    return 0;
  }
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  return errno == 0 && *end == '\0' && value >= 1 && value <= max ? value : 0;
}

bool is(const char* option, const char* name) { return std::strcmp(option, name) == 0; }

// The options that describe a timed recording mean nothing for one sample.
int check_needs_watch(const Options& options) {
  if (options.watch_ms > 0) {
    return kGoOn;
  }
  const char* option = options.trace_path != nullptr ? "--trace"
                       : options.csv                 ? "--csv"
                       : options.time                ? "--time"
                                                     : nullptr;
  return option == nullptr ? kGoOn : usage_error(option, " needs --watch MS");
}

// Text that --help or --version prints, and then the status to exit with.
int print_and_exit(const Text& text) { return print(text) ? 0 : output_error(); }

// Parses argv into `options`. Returns kGoOn, or the status to exit with.
int parse_options(int argc, char** argv, Options* options) {
  for (int at = 1; at < argc; ++at) {
    const char* option = argv[at];
    if (is(option, "--help") || is(option, "-h") || is(option, "--version")) {
      Text text;
      if (!is(option, "--version")) {
        text.add(kUsageToSensor);
        text.add(kesp::kSensorPath);
        text.add(kUsageToLimit);
        text.add(kesp::kLimitPath);
        text.add(kUsageRest);
      } else {
        text.add("kesp-probe ");
        text.add_number(KESP_VERSION_MAJOR);
        text.add_byte('.');
        text.add_number(KESP_VERSION_MINOR);
        text.add_byte('.');
        text.add_number(KESP_VERSION_PATCH);
        text.add_byte('\n');
      }
      return print_and_exit(text);
    }
    bool* flag = is(option, "--raw")      ? &options->raw
                 : is(option, "--time")   ? &options->time
                 : is(option, "--csv")    ? &options->csv
                 : is(option, "--atrace") ? &options->atrace
                                          : nullptr;
    if (flag != nullptr) {
      *flag = true;
      continue;
    }
    const bool watch = is(option, "--watch");
    const bool trace = is(option, "--trace");
    if (!watch && !trace && !is(option, "--count")) {
      return usage_error("unknown option: ", option);
    }
    const char* text = at + 1 < argc ? argv[++at] : nullptr;
    if (trace) {
      if (text == nullptr || *text == '\0') {
        return usage_error("--trace needs a file name, got: ", text == nullptr ? "nothing" : "''");
      }
      options->trace_path = text;
      continue;
    }
    const long value = positive(text, watch ? kMaxMilliseconds : LONG_MAX);
    if (value == 0) {
      return usage_error(watch ? "--watch needs a number of milliseconds from 1 to 86400000, got: "
                               : "--count needs a whole number of at least 1, got: ",
                         text == nullptr ? "nothing" : text);
    }
    (watch ? options->watch_ms : options->count) = value;
  }
  return check_needs_watch(*options);
}

// ---- The schedule ----
//
// Sample k is due k periods after the first, on the monotonic clock, so the
// period holds over hours of recording whatever each sample costs, and a
// changed wall clock changes nothing. A sample whose time has passed is
// taken at once and none is skipped: after a stall the samples come back to
// back until the schedule is caught up.

constexpr long long kNanosecondsPerSecond = 1000000000;
constexpr long long kNanosecondsPerMillisecond = 1000000;
constexpr long long kNanosecondsPerMicrosecond = 1000;

timespec now() {
  timespec time{};
  (void)::clock_gettime(CLOCK_MONOTONIC, &time);
  return time;
}

long long nanoseconds_between(const timespec& from, const timespec& to) {
  return (static_cast<long long>(to.tv_sec) - from.tv_sec) * kNanosecondsPerSecond +
         (static_cast<long long>(to.tv_nsec) - from.tv_nsec);
}

// Sleeps until sample `k` is due, or returns at once when it is late.
// Returns the time the sample begins, in microseconds since `start`.
long long wait_for_sample(const timespec& start, long period_ms, long long k) {
  // Milliseconds first: k * period overflows only after 292 million years
  // of 1 ms samples.
  const long long offset_ms = k * period_ms;
  const long long nanoseconds = start.tv_nsec + (offset_ms % 1000) * kNanosecondsPerMillisecond;
  timespec due{};
  due.tv_sec =
      static_cast<time_t>(start.tv_sec + offset_ms / 1000 + nanoseconds / kNanosecondsPerSecond);
  due.tv_nsec = static_cast<long>(nanoseconds % kNanosecondsPerSecond);
  // An absolute deadline: a signal that interrupts the sleep does not move
  // it, and a deadline already past returns at once.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
  }
  return nanoseconds_between(start, now()) / kNanosecondsPerMicrosecond;
}

// ---- The entries, read beside the library's call ----
//
// The number the library's own reading finds, for the CSV columns and the
// trace, and the first line as it stands, for --raw.

// The reading, negative ones included; none when the entry holds none.
std::optional<std::int32_t> entry_value(const char* path, int fields) {
  const kesp::EntryReading reading = kesp::read_entry(path, fields);
  if (reading.status == kesp::EntryStatus::reading ||
      reading.status == kesp::EntryStatus::negative) {
    return reading.value;
  }
  return std::nullopt;
}

constexpr std::size_t kLineMax = 255;

struct EntryText {
  bool present = false;  // the entry could be opened
  std::size_t size = 0;  // of the first line, up to kLineMax bytes of it
  char line[kLineMax] = {};
};

// The entry's first line, up to kLineMax bytes of it, opened as the library
// opens it: a FIFO or a device there never makes the probe wait.
EntryText first_line(const char* path) {
  EntryText text;
  const int fd = ::open(path, kesp::kEntryOpenFlags);
  if (fd < 0) {
    return text;
  }
  text.present = true;
  char chunk[512];
  ssize_t got = 0;
  bool line_ended = false;
  while (!line_ended && text.size < kLineMax &&
         ((got = ::read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))) {
    const auto size = static_cast<std::size_t>(got < 0 ? 0 : got);
    for (std::size_t at = 0; at < size && !line_ended && text.size < kLineMax; ++at) {
      line_ended = chunk[at] == '\n';
      if (!line_ended) {
        text.line[text.size++] = chunk[at];
      }
    }
  }
  (void)::close(fd);
  return text;
}

// ---- The lines on standard output ----
//
// The score alone, or with the time and the entries' first lines,
// tab-separated; or comma-separated values under a header line. Each line
// is written as soon as the sample is taken, so that it is seen as it
// comes, also through a pipe such as adb's.

// The entry's line with whatever would break the columns escaped.
void add_first_line(Text* line, const EntryText& entry) {
  line->add_byte('\t');
  if (!entry.present) {
    line->add_byte('-');
    return;
  }
  constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t at = 0; at < entry.size; ++at) {
    const auto byte = static_cast<unsigned char>(entry.line[at]);
    if (byte == '\t') {
      line->add("\\t");
    } else if (byte == '\r') {
      line->add("\\r");
    } else if (byte == '\\') {
      line->add("\\\\");
    } else if (byte < 0x20 || byte == 0x7f) {
      line->add("\\x");
      line->add_byte(kHex[byte >> 4U]);
      line->add_byte(kHex[byte & 0xfU]);
    } else {
      line->add_byte(static_cast<char>(byte));
    }
  }
}

Text sample_line(const Sample& sample, const EntryText& sensor, const EntryText& limit,
                 const Options& options) {
  Text line;
  if (options.csv) {
    kesp_recording::add_csv_row(&line, sample, options.raw);
    return line;
  }
  if (options.time) {
    kesp_recording::add_milliseconds(&line, sample.time_us);
    line.add_byte('\t');
  }
  line.add_number(sample.score);
  if (options.raw) {
    add_first_line(&line, sensor);
    add_first_line(&line, limit);
  }
  line.add_byte('\n');
  return line;
}

int trace_error(const char* doing, const char* path, const char* problem, int status) {
  (void)std::fprintf(stderr, "kesp-probe: %s %s: %s\n", doing,
                     kesp_recording::echoed_name(path).text, problem);
  return status;
}

// Takes the samples; returns the status to exit with.
int record(const Options& options, kesp_recording::TraceFile* trace, kesp_sources* sources,
           kesp_trace* counters) {
  if (options.csv) {
    Text header;
    kesp_recording::add_csv_header(&header, options.raw);
    if (!print(header)) {
      return output_error();
    }
  }
  // The values for the trace and the CSV columns, the lines for --raw's
  // text columns.
  const bool read_values = trace->fd >= 0 || (options.raw && options.csv);
  const bool read_lines = options.raw && !options.csv;
  const long long count = options.count > 0 ? options.count : (options.watch_ms > 0 ? -1 : 1);
  const timespec start = now();
  // The library's trend, which begins again when the source changes, as
  // the sources' scales differ.
  kesp_trend trend{};
  (void)kesp_trend_init(&trend, sizeof trend);
  for (long long k = 0; count < 0 || k < count; ++k) {
    Sample sample;
    if (k > 0 && options.watch_ms > 0) {
      sample.time_us = wait_for_sample(start, options.watch_ms, k);
    }
    sample.score = kesp_score();
    if (options.csv || trace->fd >= 0 || options.atrace) {
      // The reading an app gets from the sources, with why there is a score
      // or not, which source gave it and the platform's answer, read right
      // after kesp_score(); and where the temperature is going, by the
      // library's trend over these readings.
      kesp_reading reading{};
      (void)kesp_sources_read(sources, &reading, sizeof reading);
      if (reading.source == KESP_SOURCE_NONE && reading.entry == KESP_ENTRY_PLATFORM &&
          reading.status == KESP_STATUS_MISSING) {
        // No source answered, and the device has no platform to ask (no
        // libandroid.so, or no thermal manager below API 30): the driver
        // was the one source there is, and its reason is the one to show,
        // negative, unopenable or no number, as kesp_read() gives it.
        // A driver that reads now, but that the sources have not tried
        // again yet since it was absent, leaves the sources' answer as it is.
        const kesp_reading driver = kesp::c_reading(kesp::reading());
        if (driver.status != KESP_STATUS_READING) {
          reading.status = driver.status;
          reading.entry = driver.entry;
        }
      }
      sample.score = reading.score;
      sample.status = reading.status;
      sample.source = reading.source;
      sample.platform_headroom = reading.platform_headroom;
      sample.platform_status = reading.platform_status;
      (void)kesp_trend_add_reading(&trend, &reading);
      sample.seconds_left_ms =
          kesp::seconds_left_ms(trend.status == KESP_TREND_RISING, trend.seconds_left);
      if (options.atrace) {
        (void)kesp_trace_reading(counters, &reading, &trend);
      }
    }
    EntryText sensor;
    EntryText limit;
    if (read_values) {
      sample.temperature = entry_value(kesp::kSensorPath, kesp::kSensorFields);
      sample.limit = entry_value(kesp::kLimitPath, kesp::kLimitFields);
    }
    if (read_lines) {
      sensor = first_line(kesp::kSensorPath);
      limit = first_line(kesp::kLimitPath);
    }
    // The trace first: when it fails, standard output has not shown the
    // sample either.
    if (trace->fd >= 0 && !kesp_recording::write_trace_sample(trace, sample)) {
      return trace_error("cannot write the trace", options.trace_path, std::strerror(errno),
                         kExitFailed);
    }
    if (!print(sample_line(sample, sensor, limit, options))) {
      return output_error();
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!open_standard_descriptors()) {
    // On standard error, unless that is the one closed.
    (void)std::fprintf(stderr,
                       "kesp-probe: cannot open /dev/null for a closed standard descriptor: %s\n",
                       std::strerror(errno));
    return kExitUnusable;
  }
  Options options;
  const int status = parse_options(argc, argv, &options);
  if (status != kGoOn) {
    return status;
  }
  // The sources as an app reads them by default: the driver, else the
  // platform. Begun once, as an app does, so that the platform is asked at
  // most once a second however short the period.
  kesp_sources sources{};
  const bool recording = options.csv || options.trace_path != nullptr || options.atrace;
  if (recording &&
      kesp_sources_init(&sources, sizeof sources, KESP_SOURCES_DEFAULT, nullptr, 0) != 0) {
    (void)std::fprintf(stderr, "kesp-probe: cannot begin reading the sources\n");
    return kExitFailed;
  }
  kesp_recording::TraceFile trace;
  if (options.trace_path != nullptr) {
    const char* problem = kesp_recording::open_trace(options.trace_path, "kesp-probe", &trace);
    if (problem != nullptr) {
      // Refused like a bad option, before any sample, and no file is left.
      return trace_error("cannot write the trace", options.trace_path, problem, kExitUnusable);
    }
  }
  kesp_trace counters{};
  if (options.atrace && kesp_trace_init(&counters, sizeof counters) == 0) {
    // As an app on such a device: the samples go on, untraced.
    (void)std::fprintf(stderr,
                       "kesp-probe: --atrace: the platform has no trace counters (API 29 and "
                       "later); the samples are not traced\n");
  }
  const int recorded = record(options, &trace, &sources, &counters);
  if (options.atrace) {
    kesp_trace_close(&counters);
  }
  if (recording) {
    kesp_sources_close(&sources);
  }
  if (trace.fd >= 0 && !kesp_recording::close_trace(&trace) && recorded == 0) {
    return trace_error("cannot finish the trace", options.trace_path, std::strerror(errno),
                       kExitFailed);
  }
  return recorded;
}
