// SPDX-License-Identifier: Apache-2.0
// How every C++ program of the project echoes a name, an argument or a
// recording's field in an error line: control bytes, backslashes and bytes
// past ASCII written as \xNN, so that the line stays one and forges none,
// cut after a bound so that it stays short. The scripts (scripts/echoed.sh)
// and the Python programs (kesp_tools.recording.echoed) write the same.
// Like the probe, which ships with it: nothing but the C library, no heap.
#ifndef KESP_RECORDING_ECHOED_H
#define KESP_RECORDING_ECHOED_H

#include <cstddef>

namespace kesp_recording {

// How much of a name an error line shows: any path a system takes.
constexpr std::size_t kNameMost = 4096;

// The echo of a name, its text NUL-terminated: room for kNameMost bytes
// shown, one escape past them and the size of what was cut.
struct Echoed {
  char text[kNameMost + 64];
};

// Writes the echo of `size` bytes at `text` into `out`, NUL-terminated,
// cut once `most` bytes are shown (then "... (N bytes)" follows); `out`
// holds most + 64 bytes. Returns the echo's length.
std::size_t echo(const char* text, std::size_t size, std::size_t most, char* out);

// The echo of a NUL-terminated name, cut at kNameMost; "(none)" for none.
Echoed echoed_name(const char* text);

}  // namespace kesp_recording

#endif  // KESP_RECORDING_ECHOED_H
