#include "kesp_core/entry_reading.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "kesp_core/entry_scan.h"

namespace kesp {
namespace {

// A driver's line is a few dozen bytes and fits one read.
constexpr std::size_t kChunkSize = 128;

EntryStatus open_failure_status(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return EntryStatus::missing;
    case EACCES:
    case EPERM:
      return EntryStatus::refused;
    default:
      return EntryStatus::unopenable;
  }
}

// Reads on until the scan is decided, or the entry ends, however the driver
// splits its text across reads: one read for a driver's line, then nothing
// more, since the scan stops at the end of the reading rather than at the
// end of the file.
EntryReading scan_descriptor(int fd, int fields) {
  EntryScan scan = begin_scan(fields);
  char chunk[kChunkSize];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return {EntryStatus::unreadable, errno, 0};  // a directory, or a driver error
    }
    if (got == 0 || scan_bytes(&scan, chunk, static_cast<std::size_t>(got))) {
      break;
    }
  }
  return scanned_reading(scan);
}

EntryReading open_and_scan(const char* path, int fields) {
  // O_CLOEXEC: a program that another thread starts meanwhile does not
  // inherit the descriptor.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return {open_failure_status(errno), errno, 0};
  }
  const EntryReading reading = scan_descriptor(fd, fields);
  // Closing a descriptor that was only read has nothing to report.
  (void)::close(fd);
  return reading;
}

}  // namespace

EntryReading read_entry(const char* path, int fields) {
  const int caller_errno = errno;
  const EntryReading reading = open_and_scan(path, fields);
  errno = caller_errno;
  return reading;
}

}  // namespace kesp
