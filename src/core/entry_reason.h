// The reading of one driver entry with the reason when there is none, as
// the companion library reports it.
#ifndef KESP_READ_ENTRY_REASON_H
#define KESP_READ_ENTRY_REASON_H

#include <cstdint>

namespace kesp::read {

enum class EntryStatus : std::uint8_t {
  reading,       // `value` is the entry's reading, zero or more
  negative,      // a reading below zero: the driver's "unavailable"; `value` holds it
  missing,       // open failed with ENOENT or ENOTDIR
  refused,       // open failed with EACCES or EPERM
  unopenable,    // open failed for another reason; `error` says which
  unreadable,    // opened, but read(2) failed; `error` says which
  no_number,     // the text holds no reading of the entry's format
  out_of_range,  // the reading does not fit a signed 32-bit integer
};

struct EntryReading {
  EntryStatus status;
  int error;           // errno of the failed open or read; 0 otherwise
  std::int32_t value;  // for `reading` and `negative`; 0 otherwise
};

// Open, read until decided, close; no diagnostic, no lock, no allocation.
// errno is left as the calls left it: the caller keeps its own.
EntryReading read_entry(const char* path, int fields);

}  // namespace kesp::read

#endif  // KESP_READ_ENTRY_REASON_H
