#include "kesp_core/entry_reading.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "kesp_core/entry_paths.h"
#include "kesp_core/entry_scan.h"
#include "open_failure.h"

namespace kesp {
namespace {

// A driver's line is a few dozen bytes and fits one read.
constexpr std::size_t kChunkSize = 128;

// Reads on until the scan is decided, or the entry ends, however the driver
// splits its text across reads: one read for a driver's line, then nothing
// more, since the scan stops at the end of the reading rather than at the
// end of the file.
std::optional<std::int32_t> scan_descriptor(int fd, int fields) {
  EntryScan scan = begin_scan(fields);
  char chunk[kChunkSize];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return std::nullopt;  // a directory, or a driver error: no reading
    }
    if (got == 0 || scan_bytes(&scan, chunk, static_cast<std::size_t>(got))) {
      break;
    }
  }
  return scanned_reading(scan);
}

}  // namespace

std::optional<std::int32_t> read_entry(const char* path, int fields) {
  // O_CLOEXEC: a program that another thread starts meanwhile does not
  // inherit the descriptor.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    report_open_failure();
    return std::nullopt;
  }
  const std::optional<std::int32_t> reading = scan_descriptor(fd, fields);
  // Closing a descriptor that was only read has nothing to report.
  (void)::close(fd);
  return reading;
}

std::optional<std::int32_t> read_cpu_temperature() {
  return read_entry(kSensorPath, kSensorFields);
}

std::optional<std::int32_t> read_thermal_limit() { return read_entry(kLimitPath, kLimitFields); }

}  // namespace kesp
