// Reading one driver entry: open, read until the reading is decided (at
// most 4096 bytes, and never past a read that returns less than it asked
// for), close, with plain system calls, and say why there is no reading
// when there is none. A call takes no lock, allocates nothing and writes nothing.
#ifndef KESP_CORE_ENTRY_READING_H
#define KESP_CORE_ENTRY_READING_H

#include <fcntl.h>

#include <cstdint>

namespace kesp {

// How every reader of the entries opens them: for reading, never inherited
// by a program that another thread starts meanwhile (O_CLOEXEC), and
// without waiting (O_NONBLOCK), so that no FIFO or device at an entry's
// path can block a call: a FIFO without a writer opens at once and reads
// as empty, one whose writer has written nothing fails its read with
// EAGAIN. A regular file and a procfs entry read as they would without it.
// A terminal there never becomes the caller's controlling terminal
// (O_NOCTTY). An open on a network or FUSE file system can still wait for
// that file system's server: the flags cannot shorten it.
inline constexpr int kEntryOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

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

// Reads the entry at `path` holding `fields` numbers, the last being the
// reading. Writes nothing, leaves errno as the caller had it, takes no lock,
// allocates nothing, never waits for a writer: open (kEntryOpenFlags),
// read until decided, close.
EntryReading read_entry(const char* path, int fields);

}  // namespace kesp

#endif  // KESP_CORE_ENTRY_READING_H
