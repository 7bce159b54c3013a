#include "sample_schedule.h"

#include <cerrno>
#include <ctime>

namespace kesp_probe {
namespace {

constexpr long long kNanosecondsPerSecond = 1000000000;
constexpr long long kNanosecondsPerMillisecond = 1000000;
constexpr long long kNanosecondsPerMicrosecond = 1000;

timespec now() {
  timespec time{};
  (void)::clock_gettime(CLOCK_MONOTONIC, &time);
  return time;
}

long long nanoseconds_between(const timespec& from, const timespec& to) {
  return (static_cast<long long>(to.tv_sec) - from.tv_sec) * kNanosecondsPerSecond +
         (static_cast<long long>(to.tv_nsec) - from.tv_nsec);
}

}  // namespace

Schedule start_schedule(long period_ms) { return {now(), period_ms}; }

long long wait_for_sample(const Schedule& schedule, long long k) {
  // Milliseconds first: k * period overflows only after 292 million years
  // of 1 ms samples.
  const long long offset_ms = k * schedule.period_ms;
  const long long nanoseconds =
      schedule.start.tv_nsec + (offset_ms % 1000) * kNanosecondsPerMillisecond;
  timespec due{};
  due.tv_sec = static_cast<time_t>(schedule.start.tv_sec + offset_ms / 1000 +
                                   nanoseconds / kNanosecondsPerSecond);
  due.tv_nsec = static_cast<long>(nanoseconds % kNanosecondsPerSecond);
  // An absolute deadline: a signal that interrupts the sleep does not move
  // it, and a deadline already past returns at once.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
  }
  return nanoseconds_between(schedule.start, now()) / kNanosecondsPerMicrosecond;
}

}  // namespace kesp_probe
