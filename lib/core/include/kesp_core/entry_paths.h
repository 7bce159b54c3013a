// SPDX-License-Identifier: Apache-2.0
// Where the SoC's thermal driver publishes the two readings, and how many
// numbers each entry holds up to its reading. The one place these are
// written down: the library, its tools and the simulated device take them
// from here, and the build hands them to shell scripts (kesp_entries.sh).
#ifndef KESP_CORE_ENTRY_PATHS_H
#define KESP_CORE_ENTRY_PATHS_H

namespace kesp {

inline constexpr char kSensorPath[] = "/proc/qeltz/qeltscpu";
inline constexpr char kLimitPath[] = "/proc/thermlmt";
inline constexpr int kSensorFields = 1;
inline constexpr int kLimitFields = 5;  // four thresholds, then the current limit

}  // namespace kesp

#endif  // KESP_CORE_ENTRY_PATHS_H
