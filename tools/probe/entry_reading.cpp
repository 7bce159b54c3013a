#include "entry_reading.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "kesp_core/entry_scan.h"

namespace kesp_probe {
namespace {

// Never a reading: the scan gives it for text that is not one. (A driver
// reporting exactly INT32_MIN would show as unreadable, as it well might.)
constexpr std::int32_t kNoReading = INT32_MIN;

}  // namespace

EntryReading read_entry(const char* path, int fields) {
  EntryReading reading;
  // "e": no program started meanwhile inherits the descriptor.
  std::FILE* file = std::fopen(path, "re");
  if (file == nullptr) {
    return reading;
  }
  reading.present = true;
  kesp::EntryScan scan = kesp::begin_scan(fields);
  std::size_t kept = 0;  // bytes of the first line copied so far
  bool line_ended = false;
  char chunk[kLineMax];
  std::size_t got = 0;
  // Read on until the scan is decided, as the library does, however long
  // the white space before the reading.
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    for (std::size_t at = 0; at < got && !line_ended && kept + 1 < kLineMax; ++at) {
      line_ended = chunk[at] == '\n';
      if (!line_ended) {
        reading.first_line[kept++] = chunk[at];
      }
    }
    if (kesp::scan_bytes(&scan, chunk, got)) {
      break;
    }
  }
  reading.first_line[kept] = '\0';
  (void)std::fclose(file);
  const std::optional<std::int32_t> value = kesp::scanned_reading(scan);
  reading.has_value = value.has_value();
  reading.value = value.value_or(kNoReading);
  return reading;
}

}  // namespace kesp_probe
