// SPDX-License-Identifier: Apache-2.0
// The platform's thermal API as the sources see it: a table of its calls,
// filled from libandroid.so by load_platform() (platform_library.cpp) or by
// a test with fakes, so that the rest of the core never names dlopen. Each
// call the table lacks is one this API level does not have.
#ifndef KESP_CORE_PLATFORM_H
#define KESP_CORE_PLATFORM_H

#include <cstddef>
#include <cstdint>

namespace kesp {

// The calls, with the platform's handle types as void*: AThermalManager*.
using AcquireManagerCall = void* (*)();
using ReleaseManagerCall = void (*)(void* manager);
using ThermalStatusCall = int (*)(void* manager);
using ThermalHeadroomCall = float (*)(void* manager, int forecast_seconds);
using UnloadCall = int (*)(void* library);
using ClockCall = std::int64_t (*)();

struct PlatformCalls {
  // 0 where the calls below can be made; else why not, as an errno: ENOENT
  // (no libandroid.so), ENOSYS (no thermal manager on this API level).
  int load_error;
  AcquireManagerCall acquire_manager;  // API 30
  ReleaseManagerCall release_manager;  // API 30
  ThermalStatusCall thermal_status;    // API 30
  ThermalHeadroomCall headroom;        // API 31; null on API 30
  void* library;                       // what `unload` closes at the end, if anything
  UnloadCall unload;
  // The time once an ask is over: the next ask is due a whole period after
  // it, so that the platform never sees two asks less than a period apart,
  // however long one takes. Null: the time the read began.
  ClockCall clock;
};

// The platform's thermal statuses, as AThermal_getCurrentThermalStatus()
// returns them.
inline constexpr int kPlatformStatusError = -1;
inline constexpr int kPlatformStatusNone = 0;
inline constexpr int kPlatformStatusShutdown = 6;
// What a reading holds for a status where the platform was not asked.
inline constexpr std::int32_t kPlatformStatusNotAsked = -2;

// The calls of libandroid.so, through dlopen and dlsym; load_error says
// what is missing. May load the library and allocate: made once, at init.
PlatformCalls load_platform();

// The platform's headroom on the driver's scale: one unit of headroom is
// kPlatformScale, and 1.0, the platform's SEVERE threshold, is the limit.
inline constexpr std::int32_t kPlatformScale = 30000;
// A headroom above this is no thermal state but a fault: the default scale
// puts it 270 degrees C past SEVERE.
inline constexpr float kPlatformHeadroomMax = 10.0F;

// The temperature on that scale of a headroom from 0 to
// kPlatformHeadroomMax: h * kPlatformScale, rounded.
std::int32_t platform_temperature(float headroom);

// Whether a headroom can be read on that scale: a number from 0 to
// kPlatformHeadroomMax (NaN is none: the caller tells it apart first).
bool platform_headroom_in_range(float headroom);

// The temperature on the same scale that stands for a status alone
// (kPlatformStatusNone to kPlatformStatusShutdown): a coarse table, the
// one place it is written down (docs/sources.md quotes it).
std::int32_t platform_status_temperature(int status);

}  // namespace kesp

#endif  // KESP_CORE_PLATFORM_H
