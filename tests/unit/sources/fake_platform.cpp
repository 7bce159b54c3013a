// SPDX-License-Identifier: Apache-2.0
#include "fake_platform.h"

#include <cerrno>
#include <cstdint>

#include "kesp_core/platform.h"

namespace kesp_tests {
namespace {

// Each thread has its own clock, starting at 0, so readers on different threads can be at
// different times.
thread_local std::int64_t now_of_this_thread = 0;
// Only the addresses of these two matter: they are the handles that the calls below compare
// against.
int the_manager = 0;
int the_library = 0;

void* acquire() {
  FakePlatform& f = fake();
  if (f.null_managers > 0) {
    --f.null_managers;
    return nullptr;
  }
  ++f.acquired;
  return &the_manager;
}

void release(void* manager) {
  if (manager == &the_manager) {
    ++fake().released;
  }
}

int status(void* manager) {
  FakePlatform& f = fake();
  // An ask with a foreign handle returns before it is counted or moves the clock.
  if (manager != &the_manager) {
    return -1;
  }
  ++f.asks;
  // The count is already raised here, so asks 1, 3, 5 move the clock on and asks 2, 4 add 0.
  now_of_this_thread += f.asks % 2 == 1 ? f.ask_takes_ns : 0;
  const std::int64_t now = now_of_this_thread;
  // The first ask has no earlier one to measure from.
  if (f.asks > 1 && now - f.last_ask_ns < f.closest_asks_ns) {
    f.closest_asks_ns = now - f.last_ask_ns;
  }
  f.last_ask_ns = now;
  return f.status;
}

float headroom(void* manager, int forecast_seconds) {
  const FakePlatform& f = fake();
  if (manager != &the_manager || forecast_seconds != 0) {
    return -1.0F;
  }
  // Only status() raises the count, so a headroom call after the third status call gives 0.3, and
  // after the tenth 0.0.
  return f.headroom_of_asks ? static_cast<float>(f.asks % 10) / 10.0F : f.headroom;
}

int unload(void* library) {
  if (library == &the_library) {
    ++fake().unloaded;
  }
  return 0;
}

}  // namespace

void reading_at(std::int64_t now_ns) { now_of_this_thread = now_ns; }

std::int64_t clock_of_this_thread() { return now_of_this_thread; }

FakePlatform& fake() {
  static FakePlatform platform;
  return platform;
}

// Only the argument decides which calls are given; fake().api is not looked at here.
kesp::PlatformCalls fake_calls(int api) {
  if (api == 0) {
    return {ENOENT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  }
  if (api < 30) {
    return {ENOSYS, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  }
  return {0,
          acquire,
          release,
          status,
          api >= 31 ? headroom : nullptr,
          &the_library,
          unload,
          clock_of_this_thread};
}

}  // namespace kesp_tests
