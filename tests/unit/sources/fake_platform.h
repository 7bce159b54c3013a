// SPDX-License-Identifier: Apache-2.0
// A platform for the sources' tests: the thermal calls of an API level,
// answering what a test sets, and counting what is asked of them.
#ifndef KESP_TESTS_FAKE_PLATFORM_H
#define KESP_TESTS_FAKE_PLATFORM_H

#include <cstdint>

#include "kesp_core/platform.h"

namespace kesp_tests {

struct FakePlatform {
  int api = 31;                   // 30: no headroom call; below 30: no manager
  int null_managers = 0;          // acquisitions that give null before one succeeds
  int status = 0;                 // what the status call returns
  float headroom = 0.0F;          // what the headroom call returns
  bool headroom_of_asks = false;  // return (asks % 10) / 10 instead, a new one each ask
  // How long every other status call takes (the first, the third...): it
  // moves the calling thread's clock on, and is counted as asked at its end.
  std::int64_t ask_takes_ns = 0;
  // Counted by the calls; asked only by one reader at a time, so plain
  // integers: ThreadSanitizer says so if two readers ever ask at once.
  int acquired = 0;
  int released = 0;
  int asks = 0;  // status calls
  int unloaded = 0;
  std::int64_t last_ask_ns = 0;
  std::int64_t closest_asks_ns = INT64_MAX;  // the shortest time between two asks
};

// The one fake the calls answer from; reset by each test.
FakePlatform& fake();

// The time the calling thread passes to the read it makes next, which the
// calls take as the time they are asked at.
void reading_at(std::int64_t now_ns);

// The calling thread's clock, as the calls have moved it on.
std::int64_t clock_of_this_thread();

// The calls of an API level: 0 for no libandroid.so, 23 or 29 for one
// without the thermal manager, 30, 31 and up with it.
kesp::PlatformCalls fake_calls(int api);

}  // namespace kesp_tests

#endif  // KESP_TESTS_FAKE_PLATFORM_H
