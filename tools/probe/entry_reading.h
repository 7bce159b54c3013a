// The probe's own reading of a driver entry, apart from the library's: the
// first line as it stands, for --raw, and the number it holds, for the CSV
// columns and the trace, read in the library's format (kesp_core/entry_scan.h).
#ifndef KESP_TOOLS_ENTRY_READING_H
#define KESP_TOOLS_ENTRY_READING_H

#include <cstddef>
#include <cstdint>

namespace kesp_probe {

inline constexpr std::size_t kLineMax = 256;

struct EntryReading {
  bool present = false;  // the entry could be opened
  char first_line[kLineMax] = "";
  bool has_value = false;  // the entry holds a reading that fits 32 bits
  std::int32_t value = 0;
};

EntryReading read_entry(const char* path, int fields);

}  // namespace kesp_probe

#endif  // KESP_TOOLS_ENTRY_READING_H
