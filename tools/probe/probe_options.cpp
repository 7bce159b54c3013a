#include "probe_options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kesp.h"

namespace kesp_probe {
namespace {

constexpr const char* kUsage =
    "usage: kesp-probe [--watch MS [--time] [--csv] [--trace FILE]] [--count N] [--raw]\n"
    "       kesp-probe --help | --version\n"
    "Prints the thermal headroom score of libkesp.so, from -2 (well above the thermal\n"
    "limit) to 9 (far below it), one integer a line; 0 is also what a failure gives,\n"
    "and the library's diagnostics go to standard error.\n"
    "  --watch MS    sample every MS milliseconds (1 to 86400000) until interrupted:\n"
    "                sample k is due k*MS after the first, and taken at once if late\n"
    "  --count N     stop after N samples (default: 1, or unlimited with --watch)\n"
    "  --raw         add the first line of /proc/qeltz/qeltscpu and of /proc/thermlmt,\n"
    "                tab-separated, as the probe reads them itself ('-' when missing)\n"
    "  --time        start each line with the milliseconds since the first sample\n"
    "  --csv         comma-separated values after a header line: time_ms,score and,\n"
    "                with --raw, temperature,limit (empty when not readable)\n"
    "  --trace FILE  also write the samples to FILE as JSON trace events, for\n"
    "                ui.perfetto.dev or chrome://tracing\n"
    "  --help        print this and exit\n"
    "  --version     print the version and exit\n";

constexpr long kMaxMilliseconds = 86400000;  // a day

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
    return -1;
  }
  const char* option = options.trace_path != nullptr ? "--trace"
                       : options.csv                 ? "--csv"
                       : options.time                ? "--time"
                                                     : nullptr;
  return option == nullptr ? -1 : usage_error(option, " needs --watch MS");
}

}  // namespace

int usage_error(const char* what, const char* value) {
  (void)std::fprintf(stderr, "kesp-probe: %s%s (see --help)\n", what, value);
  return 2;
}

int parse_options(int argc, char** argv, Options* options) {
  for (int at = 1; at < argc; ++at) {
    const char* option = argv[at];
    if (is(option, "--help")) {
      (void)std::fputs(kUsage, stdout);
      return 0;
    }
    if (is(option, "--version")) {
      std::printf("kesp-probe %d.%d.%d\n", KESP_VERSION_MAJOR, KESP_VERSION_MINOR,
                  KESP_VERSION_PATCH);
      return 0;
    }
    if (is(option, "--raw")) {
      options->raw = true;
      continue;
    }
    if (is(option, "--time")) {
      options->time = true;
      continue;
    }
    if (is(option, "--csv")) {
      options->csv = true;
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

}  // namespace kesp_probe
