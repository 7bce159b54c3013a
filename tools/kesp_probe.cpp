// kesp-probe: prints kesp_score() as one integer a line, for checking the
// library on a device over adb and while bringing up a new board. It loads
// the libkesp.so beside it, so what it reports is what an app gets.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "kesp.h"

namespace {

constexpr const char* kUsage =
    "usage: kesp-probe [--watch MS] [--count N] [--raw] [--help]\n"
    "Prints the thermal headroom score of libkesp.so, from -2 (well above the thermal\n"
    "limit) to 9 (far below it), one integer a line; 0 is also what a failure gives,\n"
    "and the library's diagnostics go to standard error.\n"
    "  --watch MS  repeat every MS milliseconds until interrupted\n"
    "  --count N   stop after N lines (default: 1, or unlimited with --watch)\n"
    "  --raw       add the first line of /proc/qeltz/qeltscpu and of /proc/thermlmt,\n"
    "              tab-separated, as the probe reads them itself ('-' when missing)\n"
    "  --help      print this and exit\n"
    "  --version   print the version and exit\n";

constexpr long kMaxMilliseconds = 86400000;  // a day
constexpr std::size_t kRawLineMax = 256;

struct Options {
  long watch_ms = 0;  // 0: no repeat
  long count = -1;    // -1: default
  bool raw = false;
};

int usage_error(const char* what, const char* value) {
  (void)std::fprintf(stderr, "kesp-probe: %s%s (see --help)\n", what, value);
  return 2;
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

// Parses argv into `options`; returns -1 to go on, or the exit status.
int parse(int argc, char** argv, Options* options) {
  for (int at = 1; at < argc; ++at) {
    const char* option = argv[at];
    if (std::strcmp(option, "--help") == 0) {
      (void)std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(option, "--version") == 0) {
      std::printf("kesp-probe %d.%d.%d\n", KESP_VERSION_MAJOR, KESP_VERSION_MINOR,
                  KESP_VERSION_PATCH);
      return 0;
    }
    if (std::strcmp(option, "--raw") == 0) {
      options->raw = true;
      continue;
    }
    const bool watch = std::strcmp(option, "--watch") == 0;
    if (!watch && std::strcmp(option, "--count") != 0) {
      return usage_error("unknown option: ", option);
    }
    const char* text = at + 1 < argc ? argv[++at] : nullptr;
    const long value = positive(text, watch ? kMaxMilliseconds : LONG_MAX);
    if (value == 0) {
      return usage_error(watch ? "--watch needs a number of milliseconds from 1 to 86400000, got: "
                               : "--count needs a whole number of at least 1, got: ",
                         text == nullptr ? "nothing" : text);
    }
    (watch ? options->watch_ms : options->count) = value;
  }
  return -1;
}

// The first line of a driver entry without its line end, or "-".
void print_first_line(const char* path) {
  char line[kRawLineMax] = "-";
  std::FILE* file = std::fopen(path, "re");
  if (file != nullptr) {
    if (std::fgets(line, sizeof line, file) == nullptr) {
      line[0] = '\0';
    }
    (void)std::fclose(file);
    line[std::strcspn(line, "\n")] = '\0';
  }
  std::printf("\t%s", line);
}

void sleep_ms(long ms) {
  timespec delay{ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int status = parse(argc, argv, &options);
  if (status >= 0) {
    return status;
  }
  const long count = options.count > 0 ? options.count : (options.watch_ms > 0 ? -1 : 1);
  for (long line = 0; count < 0 || line < count; ++line) {
    if (line > 0 && options.watch_ms > 0) {
      sleep_ms(options.watch_ms);
    }
    std::printf("%d", static_cast<int>(kesp_score()));
    if (options.raw) {
      print_first_line("/proc/qeltz/qeltscpu");
      print_first_line("/proc/thermlmt");
    }
    std::printf("\n");
    // Each line is seen as it comes, also through a pipe such as adb's.
    (void)std::fflush(stdout);
  }
  return 0;
}
