#include "thermal_readings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

constexpr const char* kSensorPath = "/proc/qeltz/qeltscpu";
constexpr const char* kLimitPath = "/proc/thermlmt";
// Both entries report with the same text; perror appends ": <reason>".
constexpr const char* kOpenFailure = "Failed to open Tj path:";
constexpr std::int32_t kUnavailable = -1;

// Each entry is a line of a few dozen bytes. Handing stdio a buffer on the
// stack spares it an fstat and a heap buffer on every open, which leaves the
// open, one read and the close as the only system calls per entry.
constexpr std::size_t kReadBufferSize = 256;

// Numbers are converted wider than a reading and then range-checked: a value
// that does not fit is unavailable rather than wrapped into a plausible one
// (4294967296 must not pass for 0 degrees).
std::int32_t to_reading(long long value) {
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return kUnavailable;
  }
  return static_cast<std::int32_t>(value);
}

// Opens an entry for reading into the caller's buffer, or writes the
// diagnostic and returns null when it cannot be opened.
std::FILE* open_entry(const char* path, char (&buffer)[kReadBufferSize]) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    std::perror(kOpenFailure);
    return nullptr;
  }
  // Should this fail, stdio falls back to a buffer of its own.
  (void)std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
  return file;
}

}  // namespace

std::int32_t read_cpu_temperature() {
  char buffer[kReadBufferSize];
  std::FILE* file = open_entry(kSensorPath, buffer);
  if (file == nullptr) {
    return kUnavailable;
  }
  long long value = 0;
  // NOLINTNEXTLINE(cert-err34-c): the count is checked and the value range-checked below.
  const int converted = std::fscanf(file, "%lld", &value);
  // Closing a stream that was only read has nothing to report.
  (void)std::fclose(file);
  return converted == 1 ? to_reading(value) : kUnavailable;
}

bool read_thermal_limit(std::int32_t* limit) {
  char buffer[kReadBufferSize];
  std::FILE* file = open_entry(kLimitPath, buffer);
  if (file == nullptr) {
    return false;
  }
  // The first four fields are skipped without being stored, so only the
  // fifth needs to fit; one conversion is counted when all five parsed.
  long long value = 0;
  // NOLINTNEXTLINE(cert-err34-c): the count is checked and the value range-checked below.
  const int converted = std::fscanf(file, "%*d,%*d,%*d,%*d,%lld", &value);
  (void)std::fclose(file);
  *limit = converted == 1 ? to_reading(value) : kUnavailable;
  return true;
}
