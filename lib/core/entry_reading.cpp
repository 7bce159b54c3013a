// SPDX-License-Identifier: Apache-2.0
#include "kesp_core/entry_reading.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "kesp_core/entry_scan.h"

namespace kesp {
namespace {

// A driver's line is a few dozen bytes and fits one read. The chunk stays
// small since the call may run on a signal handler's stack.
constexpr std::size_t kChunkSize = 128;

// The most of an entry a call reads: a driver's line is far shorter, and a
// bound keeps a file of any size, or a FIFO that never stops, from holding
// the call. An entry whose reading is not decided by then holds no number.
constexpr std::size_t kMostRead = 4096;
static_assert(kMostRead % kChunkSize == 0, "the bound ends on a whole chunk");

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

// Reads on until the scan is decided, the entry ends, or kMostRead bytes
// have been read. A read that returns less than it asked for is the
// entry's end: procfs and a regular file return all they hold, so asking
// again would only cost a call, and for a file rewritten meanwhile it would
// join the newer text onto the older. One read serves a driver's line.
EntryReading scan_descriptor(int fd, int fields) {
  EntryScan scan = begin_scan(fields);
  char chunk[kChunkSize];
  for (std::size_t read_so_far = 0; read_so_far < kMostRead;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      // A directory, a driver error, or a FIFO or device with nothing to
      // read yet (EAGAIN): the call does not wait for it.
      return {EntryStatus::unreadable, errno, 0};
    }
    const auto size = static_cast<std::size_t>(got);
    if (scan_bytes(&scan, chunk, size) || size < sizeof chunk) {
      return scanned_reading(scan);
    }
    read_so_far += size;
  }
  return {EntryStatus::no_number, 0, 0};
}

EntryReading open_and_scan(const char* path, int fields) {
  const int fd = ::open(path, kEntryOpenFlags);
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
