// SPDX-License-Identifier: Apache-2.0
// Its C# port: bindings/unity/Runtime/KespPlatformScale.cs (the Unity Editor's), held
// to tests/unit/platform/platform_vectors.csv; a change here is made there too.
// The platform's answers on the driver's scale, so that the score bands
// (headroom_score.cpp) read them as they read the driver's.
#include <cstddef>
#include <cstdint>

#include "kesp_core/platform.h"

namespace kesp {
namespace {

// One headroom a status stands for, NONE to SHUTDOWN, in units of
// kPlatformScale: where within its span a device in that status usually is
// on the platform's default scale. NONE is taken at 0.5 (15 degrees C below
// SEVERE), the statuses up to SEVERE a little past where each typically
// begins, and those past SEVERE at a degree or more beyond it, so that a
// status alone scores 7, 3, 1, 0, -1, -2, -2.
constexpr std::int32_t kStatusTemperatures[] = {15000, 24000, 27000, 30000, 31500, 33000, 36000};

static_assert(sizeof kStatusTemperatures / sizeof kStatusTemperatures[0] ==
                  kPlatformStatusShutdown - kPlatformStatusNone + 1,
              "one temperature per status");

}  // namespace

bool platform_headroom_in_range(float headroom) {
  return headroom >= 0.0F && headroom <= kPlatformHeadroomMax;
}

std::int32_t platform_temperature(float headroom) {
  // In range, the product is 0 to 300000: adding a half and truncating
  // rounds it without overflow, and without lround, which would import
  // the maths library. A float times 30000 is exact in a double, so no
  // product lies a rounding error below a half.
  // NOLINTNEXTLINE(bugprone-incorrect-roundings): no such product lies 1 ulp below k + 0.5
  return static_cast<std::int32_t>(static_cast<double>(headroom) * kPlatformScale + 0.5);
}

std::int32_t platform_status_temperature(int status) {
  if (status < kPlatformStatusNone || status > kPlatformStatusShutdown) {
    return 0;  // not reached: the sources ask only for a status of the table
  }
  return kStatusTemperatures[static_cast<std::size_t>(status - kPlatformStatusNone)];
}

}  // namespace kesp
