// SPDX-License-Identifier: Apache-2.0
#include "kesp_core/clock.h"

#include <cstdint>
#include <ctime>

namespace kesp {

std::int64_t monotonic_ns() {
  timespec now{};
  if (::clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
    return 0;
  }
  constexpr std::int64_t kNsPerSecond = 1000000000;
  // The sum is formed in 64 bits, even where time_t has 32: 3 s and 5 ns give 3000000005.
  return std::int64_t{now.tv_sec} * kNsPerSecond + now.tv_nsec;
}

}  // namespace kesp
