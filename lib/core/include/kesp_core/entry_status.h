// SPDX-License-Identifier: Apache-2.0
// What reading one driver entry gives: the reading, or why there is none.
// Its own header, so that the scan of an entry's bytes (entry_scan.h) and
// the reading of the file (entry_reading.h) both use it, neither including
// the other.
#ifndef KESP_CORE_ENTRY_STATUS_H
#define KESP_CORE_ENTRY_STATUS_H

#include <cstdint>

namespace kesp {

enum class EntryStatus : std::uint8_t {
  reading,     // `value` is the entry's reading, zero or more
  negative,    // a reading below zero, the driver's "unavailable": `value` holds it
  missing,     // open failed with ENOENT or ENOTDIR
  refused,     // open failed with EACCES or EPERM (permissions, security policy)
  unopenable,  // open failed for another reason (ENXIO, EMFILE, ENFILE, ...): `error` says which
  unreadable,  // opened, but read(2) failed (EISDIR on a directory, EIO, EAGAIN on a FIFO
               // whose writer has written nothing yet): `error` says which
  no_number,   // the text holds no reading of the entry's format (empty, no number, too few fields)
  out_of_range,  // the reading does not fit a signed 32-bit integer
};

struct EntryReading {
  EntryStatus status;
  int error;           // errno of the failed open or read; 0 for every other status
  std::int32_t value;  // for `reading` and `negative`; 0 otherwise
};

// Whether the entry could not be opened at all: the statuses for which
// kesp_score() writes its diagnostic.
inline bool open_failed(EntryStatus status) {
  return status == EntryStatus::missing || status == EntryStatus::refused ||
         status == EntryStatus::unopenable;
}

}  // namespace kesp

#endif  // KESP_CORE_ENTRY_STATUS_H
