// SPDX-License-Identifier: Apache-2.0
// The platform's thermal calls from libandroid.so, which neither library
// links: loaded when a state asks for the platform, so that both load on
// every API level and a device without the calls reads as one.
#include <dlfcn.h>

#include <cerrno>

#include "kesp_core/clock.h"
#include "kesp_core/platform.h"

namespace kesp {
namespace {

constexpr char kPlatformLibrary[] = "libandroid.so";

// A symbol of the library as the call it is, or null where this API level
// lacks it. dlsym gives functions as void*, which POSIX lets a program
// convert to the function's type.
template <typename Call>
Call symbol(void* library, const char* name) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  return reinterpret_cast<Call>(::dlsym(library, name));
}

}  // namespace

PlatformCalls load_platform() {
  PlatformCalls calls{};
  void* const library = ::dlopen(kPlatformLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    calls.load_error = ENOENT;
    return calls;
  }
  calls.acquire_manager = symbol<AcquireManagerCall>(library, "AThermal_acquireManager");
  calls.release_manager = symbol<ReleaseManagerCall>(library, "AThermal_releaseManager");
  calls.thermal_status = symbol<ThermalStatusCall>(library, "AThermal_getCurrentThermalStatus");
  calls.headroom = symbol<ThermalHeadroomCall>(library, "AThermal_getThermalHeadroom");
  if (calls.acquire_manager == nullptr || calls.release_manager == nullptr ||
      calls.thermal_status == nullptr) {
    // Below API 30: no thermal manager, so nothing of the library is used.
    (void)::dlclose(library);
    return PlatformCalls{ENOSYS, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  }
  calls.library = library;
  calls.unload = ::dlclose;
  calls.clock = monotonic_ns;
  return calls;
}

}  // namespace kesp
