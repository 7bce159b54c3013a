// Where the SoC's thermal driver publishes the two readings, and how many
// numbers each entry holds up to its reading: one place for the library and
// for the tools that read the same entries (the probe, the Java entry
// point's availability check).
#ifndef KESP_SRC_DRIVER_ENTRIES_H
#define KESP_SRC_DRIVER_ENTRIES_H

inline constexpr char kSensorPath[] = "/proc/qeltz/qeltscpu";
inline constexpr char kLimitPath[] = "/proc/thermlmt";
inline constexpr int kSensorFields = 1;
inline constexpr int kLimitFields = 5;  // four thresholds, then the current limit

#endif  // KESP_SRC_DRIVER_ENTRIES_H
