// SPDX-License-Identifier: Apache-2.0
// The clock every reading is dated by: CLOCK_MONOTONIC in nanoseconds, the
// clock of Java's System.nanoTime() on Android.
#ifndef KESP_CORE_CLOCK_H
#define KESP_CORE_CLOCK_H

#include <cstdint>

namespace kesp {

// Now on CLOCK_MONOTONIC, or 0 if the clock failed. May change errno.
std::int64_t monotonic_ns();

}  // namespace kesp

#endif  // KESP_CORE_CLOCK_H
