// Reading one driver entry: open, read until the reading is decided, close,
// with plain system calls. A call whose entry opens takes no lock and
// allocates nothing; only a failed open adds the diagnostic's work.
#ifndef KESP_CORE_ENTRY_READING_H
#define KESP_CORE_ENTRY_READING_H

#include <cstdint>
#include <optional>

namespace kesp {

struct EntryReading {
  bool opened = false;
  // The entry's reading when it opened and held a number that fits 32 bits
  // (negative ones included: unavailable, but the caller decides that).
  std::optional<std::int32_t> value;
};

// Reads the entry at `path`, holding `fields` numbers of which the last is
// the reading. When it cannot be opened, writes "Failed to open Tj path:"
// and the reason to standard error, and returns with opened false.
EntryReading read_entry(const char* path, int fields);

// The two entries of the driver, read as above.
EntryReading read_cpu_temperature();
EntryReading read_thermal_limit();

}  // namespace kesp

#endif  // KESP_CORE_ENTRY_READING_H
