// SPDX-License-Identifier: Apache-2.0
// Reading one driver entry: open, read until the reading is decided (at
// most 4096 bytes, and never past a read that returns less than it asked
// for), close, with plain system calls, and say why there is no reading
// when there is none. A call takes no lock, allocates nothing and writes nothing.
#ifndef KESP_CORE_ENTRY_READING_H
#define KESP_CORE_ENTRY_READING_H

#include <fcntl.h>

#include "kesp_core/entry_status.h"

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

// Reads the entry at `path` holding `fields` numbers, the last being the
// reading. Writes nothing, leaves errno as the caller had it, takes no lock,
// allocates nothing, never waits for a writer: open (kEntryOpenFlags),
// read until decided, close.
EntryReading read_entry(const char* path, int fields);

}  // namespace kesp

#endif  // KESP_CORE_ENTRY_READING_H
