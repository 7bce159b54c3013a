// SPDX-License-Identifier: Apache-2.0
#include "platform_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform_files.h"
#include "simulated_device.h"

namespace kesp_platform {

// Turns the --platform-*, --atrace and --zone options into files on a simulated device and a
// library path for the program that runs there. take_option() fills a PlatformOptions one option
// at a time and check() then judges the set. prepare() and bind_atrace() ready the host's side,
// lay_out() writes the state files before the run, place_answer() can replace the answers during
// it, and take_calls() copies the call log out afterwards. Functions that return a string give the
// reason for a failure, or "" for success; lay_out() and place_answer() throw instead.
const char kUsage[] =
    "The platform's thermal API (docs/simulated-device.md#the-platforms-thermal-api):\n"
    "  --platform-api N         a stand-in libandroid.so of API level N on the program's\n"
    "                           library path, with that level's thermal calls\n"
    "  --platform-headroom H    the headroom it answers: a number, or nan (default nan)\n"
    "  --platform-status S      the thermal status it answers, -1 (ERROR) to 6 (default 0)\n"
    "  --platform-not-ready N   no manager (NULL) for the first N acquisitions\n"
    "  --platform-no-skin       no skin threshold: every headroom is nan\n"
    "  --platform-calls FILE    after the run, the calls made to it, one line each\n"
    "                           (NAME MONOTONIC_NS), written to FILE\n"
    "  --atrace FILE            the system trace on: each counter the program sets\n"
    "                           (ATrace_setCounter, API 29+) appended to FILE as a line\n"
    "                           C|PID|NAME|VALUE as it is set; FILE is emptied first\n"
    "  --zone TYPE=VALUE        a thermal zone, /sys/class/thermal/thermal_zone<N>, of\n"
    "                           that type and temperature; repeatable, N from 0\n";

namespace {

// Where the stand-ins lie from kesp-simulate's directory (the build tree
// lays it out as the install does).
constexpr const char kFromBinary[] = KESP_TEST_PLATFORM_FROM_BIN;

// The whole text must be one decimal number within low and high, both included: "31" passes, while
// "", "31x" and a number too large for long do not. On false, *value is left untouched.
bool whole_integer(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  // strtol() sets errno on overflow but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  const long parsed = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high) {
    return false;
  }
  *value = parsed;
  return true;
}

// Only the exact word "nan" stands for no number. strtod() would also read "inf" or "NAN", which
// isfinite() then refuses, and "1e999" fails through errno.
bool headroom_text(const char* text) {
  if (std::strcmp(text, "nan") == 0) {
    return true;
  }
  char* end = nullptr;
  errno = 0;
  const double headroom = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && std::isfinite(headroom);
}

// Levels are directories api-N under the stand-ins' directory.
std::vector<int> levels_in(const std::filesystem::path& directory) {
  std::vector<int> levels;
  std::error_code error;
  // With an error_code, a directory that cannot be opened gives an empty loop instead of an
  // exception, and so an empty list, which prepare() reports as none there.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    long level = 0;
    // A name counts only if all that follows "api-" is a number: "api-31" gives 31, and
    // "api-31.old" is passed over.
    if (name.compare(0, 4, "api-") == 0 && whole_integer(name.c_str() + 4, 1, 1000, &level)) {
      levels.push_back(static_cast<int>(level));
    }
  }
  // Directory order is unspecified; sorting gives the message in prepare() a steady, rising list.
  std::sort(levels.begin(), levels.end());
  return levels;
}

// A file of the device, `relative` to its root, made whole (as a replay
// that changes it later would).
void write_file(const std::string& root, const std::string& relative, const std::string& text) {
  // place() renames within a directory that must already exist, so the parents are made here.
  std::filesystem::create_directories((std::filesystem::path(root) / relative).parent_path());
  kesp_simulated_device::place(root, relative.c_str(), kesp_simulated_device::file(text));
}

}  // namespace

// Builds on takes_value(), so an option with a value is added there alone, and only a flag is
// named here.
bool is_option(const std::string& option) {
  return takes_value(option) || option == "--platform-no-skin";
}

bool takes_value(const std::string& option) {
  return option == "--platform-api" || option == "--platform-headroom" ||
         option == "--platform-status" || option == "--platform-not-ready" ||
         option == "--platform-calls" || option == "--atrace" || option == "--zone";
}

// For an option that takes_value() names, `value` must not be null, as it is read without a test.
// A refused value leaves `options` as it was. An option given again replaces the earlier value,
// except --zone, which adds another zone.
std::string take_option(const std::string& option, const char* value, PlatformOptions* options) {
  long number = 0;
  if (option == "--platform-no-skin") {
    options->no_skin = true;
  } else if (option == "--platform-api") {
    if (!whole_integer(value, 1, 1000, &number)) {
      return "--platform-api needs an API level, as 31, got: " + std::string(value);
    }
    options->api = static_cast<int>(number);
  } else if (option == "--platform-headroom") {
    if (!headroom_text(value)) {
      return "--platform-headroom needs a number or nan, got: " + std::string(value);
    }
    // The text is kept as typed, not as a parsed number, and goes into the device's file
    // unchanged.
    options->headroom = value;
  } else if (option == "--platform-status") {
    if (!whole_integer(value, -1, 6, &number)) {
      return "--platform-status needs a status from -1 to 6, got: " + std::string(value);
    }
    options->status = static_cast<int>(number);
  } else if (option == "--platform-not-ready") {
    if (!whole_integer(value, 0, 1000000000, &number)) {
      return "--platform-not-ready needs a count of 0 or more, got: " + std::string(value);
    }
    options->not_ready = number;
  } else if (option == "--platform-calls") {
    // An empty calls_to means that no log was asked for, so an empty name has to be refused here
    // or the option would be silently dropped.
    if (*value == '\0') {
      return "--platform-calls needs a file";
    }
    options->calls_to = value;
  } else if (option == "--atrace") {
    if (*value == '\0') {
      return "--atrace needs a file";
    }
    options->atrace_to = value;
  } else if (option == "--zone") {
    // The last "=" splits, so a type may hold one itself: "a=b=48000" gives type "a=b" and
    // temperature "48000". An empty type is refused, as is a line break, since each value becomes
    // one line of a file. The temperature is not checked to be a number.
    const char* equals = std::strrchr(value, '=');
    if (equals == nullptr || equals == value || std::strchr(value, '\n') != nullptr) {
      return "--zone needs TYPE=VALUE, as cpu-0=48000, got: " + std::string(value);
    }
    options->zones.push_back({std::string(value, equals), std::string(equals + 1)});
  }
  return {};
}

std::string check(const PlatformOptions& options) {
  // The optionals tell a value given from a default, so "--platform-status 0" without a level is
  // refused too. Zones are left out of the test, as lay_out() writes them without a level.
  const bool state_given = options.headroom || options.status || options.not_ready ||
                           options.no_skin || !options.calls_to.empty() ||
                           !options.atrace_to.empty();
  if (state_given && options.api == 0) {
    return "--platform-headroom, --platform-status, --platform-not-ready, --platform-no-skin, "
           "--platform-calls and --atrace need --platform-api N";
  }
  return {};
}

std::string prepare(const PlatformOptions& options, const std::string& self,
                    std::vector<std::string>* shared) {
  if (options.api == 0) {
    return {};
  }
  std::error_code error;
  // Symbolic links are resolved first, so that a link to the binary still leads to the libraries
  // laid out beside the real one.
  const std::filesystem::path binary = std::filesystem::canonical(self, error);
  const std::filesystem::path standins = (binary.parent_path() / kFromBinary).lexically_normal();
  const std::filesystem::path directory = standins / ("api-" + std::to_string(options.api));
  struct stat status {};
  if (::stat((directory / "libandroid.so").c_str(), &status) != 0) {
    std::string known;
    for (const int level : levels_in(standins)) {
      known += (known.empty() ? "" : ", ") + std::to_string(level);
    }
    return "--platform-api " + std::to_string(options.api) + ": no stand-in libandroid.so of " +
           "that level in " + standins.string() +
           (known.empty() ? " (none is there)" : " (there are: " + known + ")");
  }
  const char* before = std::getenv("LD_LIBRARY_PATH");
  // An earlier LD_LIBRARY_PATH is kept after the new directory. Where it is unset or empty no ":"
  // is added, because the loader takes an empty element as the current directory.
  const std::string path =
      directory.string() + (before != nullptr && *before != '\0' ? ":" + std::string(before) : "");
  if (::setenv("LD_LIBRARY_PATH", path.c_str(), 1) != 0) {
    return std::string("setting LD_LIBRARY_PATH: ") + std::strerror(errno);
  }
  shared->push_back(directory.string());
  return {};
}

std::string bind_atrace(const PlatformOptions& options,
                        std::vector<kesp_simulated_device::BoundFile>* files) {
  if (options.atrace_to.empty()) {
    return {};
  }
  // Non-blocking: a FIFO without a reader is refused at once, never waited for.
  const int fd = ::open(options.atrace_to.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  struct stat status {};
  const bool regular = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  // errno is saved before close(), which may change it, so that the message tells why the open
  // failed.
  const int open_errno = errno;
  if (fd >= 0) {
    (void)::close(fd);
  }
  if (!regular) {
    return "--atrace " + options.atrace_to + ": " +
           (fd < 0 ? std::strerror(open_errno) : "not a regular file");
  }
  std::error_code error;
  // The file must exist for canonical(), which the open above has seen to. The result is absolute
  // and free of symbolic links.
  const std::filesystem::path host = std::filesystem::canonical(options.atrace_to, error);
  if (error) {
    return "--atrace " + options.atrace_to + ": " + error.message();
  }
  // The trace library opens this path as it loads, without creating it, so the bound file's
  // presence is what turns the trace on.
  files->push_back({host.string(), kAtraceFile});
  return {};
}

void lay_out(const PlatformOptions& options, const std::string& root) {
  // The files' device paths without their leading "/".
  if (options.api != 0) {
    std::filesystem::create_directories(std::filesystem::path(root) / (kDirectory + 1));
    // An answer not given leaves no file, and the thermal library then falls back to a headroom of
    // nan and a status of 0.
    place_answer(root, options.headroom, options.status);
    if (options.not_ready) {
      write_file(root, kNotReadyFile + 1, std::to_string(*options.not_ready) + "\n");
    }
    if (options.no_skin) {
      // Only the file's presence counts, so it stays empty.
      write_file(root, kNoSkinFile + 1, "");
    }
  }
  // Zones are numbered from 0 in the order given, and stand outside the test above so that they
  // work without a platform level.
  for (std::size_t n = 0; n < options.zones.size(); ++n) {
    const std::string zone = "sys/class/thermal/thermal_zone" + std::to_string(n) + "/";
    write_file(root, zone + "type", options.zones[n].type + "\n");
    write_file(root, zone + "temp", options.zones[n].temperature + "\n");
  }
}

// Each file is replaced whole but the two are replaced one after the other, so a reader between
// them can meet the new headroom with the old status.
void place_answer(const std::string& root, const std::optional<std::string>& headroom,
                  const std::optional<int>& status) {
  if (headroom) {
    write_file(root, kHeadroomFile + 1, *headroom + "\n");
  }
  if (status) {
    write_file(root, kStatusFile + 1, std::to_string(*status) + "\n");
  }
}

std::string take_calls(const PlatformOptions& options, const std::string& root) {
  if (options.calls_to.empty()) {
    return {};
  }
  std::string calls;
  {
    // A log that was never made leaves the stream failed and `calls` empty, so the host still gets
    // an empty file.
    std::ifstream log(std::filesystem::path(root) / (kCallsFile + 1), std::ios::binary);
    calls.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
  }
  std::ofstream out(options.calls_to, std::ios::binary | std::ios::trunc);
  out << calls;
  // Closing flushes what is buffered, so a write that fails only then still shows in the test
  // below.
  out.close();
  if (!out) {
    return "--platform-calls " + options.calls_to + ": cannot be written";
  }
  return {};
}

}  // namespace kesp_platform
