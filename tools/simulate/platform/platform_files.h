// SPDX-License-Identifier: Apache-2.0
// Where the simulated platform's state lies on a simulated device: files
// under one directory of the device, which kesp-simulate lays out before
// the program starts (and a replay rewrites while it runs), and which the
// stand-in libandroid.so reads on every call. Shared by both sides, so
// the names have one owner.
#ifndef KESP_SIMULATED_PLATFORM_PLATFORM_FILES_H
#define KESP_SIMULATED_PLATFORM_PLATFORM_FILES_H

namespace kesp_platform {

// The directory, on the device.
inline constexpr const char kDirectory[] = "/dev/kesp-platform";

// What AThermal_getThermalHeadroom() answers: a number ("0.85") or "nan".
// Absent: NaN.
inline constexpr const char kHeadroomFile[] = "/dev/kesp-platform/headroom";
// What AThermal_getCurrentThermalStatus() answers: -1 (ERROR) to 6.
// Absent: 0 (NONE).
inline constexpr const char kStatusFile[] = "/dev/kesp-platform/status";
// A count N: AThermal_acquireManager() answers NULL to the first N calls
// of a process, as while the thermal service is not up yet.
inline constexpr const char kNotReadyFile[] = "/dev/kesp-platform/not-ready";
// Present: the device has no skin threshold, and every headroom is NaN.
inline constexpr const char kNoSkinFile[] = "/dev/kesp-platform/no-skin";
// The stand-in appends a line to it per call: the call's name and its time
// on CLOCK_MONOTONIC in nanoseconds ("headroom 1234567890").
inline constexpr const char kCallsFile[] = "/dev/kesp-platform/calls";

// Present: the system trace records the app (ATrace_isEnabled() is true),
// and the stand-in appends each counter to it, one whole line of the trace
// marker's text a counter, "C|PID|NAME|VALUE". kesp-simulate binds the
// host's --atrace FILE here; without it there is no such file.
inline constexpr const char kAtraceFile[] = "/dev/kesp-platform/atrace";

// The longest text a state file holds that the stand-in reads.
inline constexpr int kStateTextMax = 64;

}  // namespace kesp_platform

#endif  // KESP_SIMULATED_PLATFORM_PLATFORM_FILES_H
