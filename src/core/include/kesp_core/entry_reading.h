// Reading one driver entry: open, read until the reading is decided, close,
// with plain system calls. A call whose entry opens takes no lock and
// allocates nothing; only a failed open adds the diagnostic's work.
#ifndef KESP_CORE_ENTRY_READING_H
#define KESP_CORE_ENTRY_READING_H

#include <cstdint>
#include <optional>

namespace kesp {

// The reading of the entry at `path`, holding `fields` numbers of which the
// last is the reading: the number when it fits 32 bits (negative ones
// included, which mean "unavailable" to the caller), or none. None also
// when the entry cannot be opened, after "Failed to open Tj path:" and the
// reason on standard error.
std::optional<std::int32_t> read_entry(const char* path, int fields);

// The two entries of the driver, read as above.
std::optional<std::int32_t> read_cpu_temperature();
std::optional<std::int32_t> read_thermal_limit();

}  // namespace kesp

#endif  // KESP_CORE_ENTRY_READING_H
