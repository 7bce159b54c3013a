#include "thermal_readings.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "driver_entries.h"
#include "entry_scan.h"

namespace {

// Both entries report with the same text; perror appends ": <reason>".
constexpr const char* kOpenFailure = "Failed to open Tj path:";
constexpr std::int32_t kUnavailable = -1;

// A driver's line is a few dozen bytes and fits one read.
constexpr std::size_t kChunkSize = 128;

// Reads an opened entry's reading. The bytes come straight from the stream's
// descriptor with read(2), and stdio is never asked to buffer: that spares
// it the fstat and the heap buffer it would set up on the first read (bionic
// does both even after setvbuf), leaves one read per driver line as the only
// system call between open and close on every C library, and stops at the
// end of the reading rather than at the end of the file.
std::int32_t scan_entry(std::FILE* file, int fields) {
  const int fd = ::fileno(file);
  EntryScan scan = begin_scan(fields);
  char chunk[kChunkSize];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return kUnavailable;  // a directory, or a driver error: no reading
    }
    if (got == 0 || scan_bytes(&scan, chunk, static_cast<std::size_t>(got))) {
      break;
    }
  }
  return scanned_reading(scan, kUnavailable);
}

// Opens an entry, or writes the diagnostic and returns null. "e" opens it
// with O_CLOEXEC, so a program that another thread starts meanwhile does not
// inherit the descriptor.
std::FILE* open_entry(const char* path) {
  std::FILE* file = std::fopen(path, "re");
  if (file == nullptr) {
    std::perror(kOpenFailure);
  }
  return file;
}

// The one reader of both entries: false when the entry cannot be opened,
// else true with its reading, or kUnavailable, in *reading.
bool read_entry(const char* path, int fields, std::int32_t* reading) {
  std::FILE* file = open_entry(path);
  if (file == nullptr) {
    return false;
  }
  *reading = scan_entry(file, fields);
  // Closing a stream that was only read has nothing to report.
  (void)std::fclose(file);
  return true;
}

}  // namespace

std::int32_t read_cpu_temperature() {
  std::int32_t temperature = kUnavailable;
  return read_entry(kSensorPath, kSensorFields, &temperature) ? temperature : kUnavailable;
}

bool read_thermal_limit(std::int32_t* limit) { return read_entry(kLimitPath, kLimitFields, limit); }
