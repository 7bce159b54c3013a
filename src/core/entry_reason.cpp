#include "entry_reason.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "kesp_core/entry_scan.h"

namespace kesp::read {
namespace {

constexpr std::size_t kChunkSize = 128;

EntryStatus open_failure(int error) {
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

EntryReading scan_descriptor(int fd, int fields) {
  EntryScan scan = begin_scan(fields);
  char chunk[kChunkSize];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return {EntryStatus::unreadable, errno, 0};
    }
    if (got == 0 || scan_bytes(&scan, chunk, static_cast<std::size_t>(got))) {
      break;
    }
  }
  const bool complete =
      scan.step == ScanStep::done || (scan.step == ScanStep::in_digits && scan.fields_left == 1);
  if (!complete) {
    return {EntryStatus::no_number, 0, 0};
  }
  const std::optional<std::int32_t> value = scanned_reading(scan);
  if (!value) {
    return {EntryStatus::out_of_range, 0, 0};
  }
  return {*value < 0 ? EntryStatus::negative : EntryStatus::reading, 0, *value};
}

}  // namespace

EntryReading read_entry(const char* path, int fields) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return {open_failure(error), error, 0};
  }
  const EntryReading reading = scan_descriptor(fd, fields);
  (void)::close(fd);
  return reading;
}

}  // namespace kesp::read
