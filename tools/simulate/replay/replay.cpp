// SPDX-License-Identifier: Apache-2.0
#include "replay.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <tuple>
#include <utility>

#include "platform_device.h"

namespace kesp_replay {
namespace {

using kesp_simulated_device::Entry;
using kesp_simulated_device::kLimitEntry;
using kesp_simulated_device::kSensorEntry;
using kesp_simulated_device::put_staged;
using kesp_simulated_device::stage;

bool same(const Entry& a, const Entry& b) { return a.kind == b.kind && a.content == b.content; }

// A change of one entry, made ahead of its deadline under another name.
struct Change {
  const char* relative;
  Entry* now;  // what the entry holds, kept up to date
  Entry next;
  std::string staged;
};

std::vector<Change> stage_changes(const std::string& root, const ScenarioStep& step, Entry* sensor,
                                  Entry* limit) {
  std::vector<Change> changes;
  for (auto [relative, now, next] : {std::tuple{kSensorEntry, sensor, sensor_entry(step)},
                                     std::tuple{kLimitEntry, limit, limit_entry(step)}}) {
    if (!same(*now, next)) {
      std::string staged = stage(root, relative, next);
      changes.push_back({relative, now, std::move(next), std::move(staged)});
    }
  }
  return changes;
}

// The deadline `due_ns` after `zero`, or kNever when the clock cannot hold
// it: a time centuries ahead, or one slowed down that far by the speed.
std::chrono::steady_clock::time_point deadline_after(std::chrono::steady_clock::time_point zero,
                                                     double due_ns) {
  const auto room = std::chrono::steady_clock::time_point::max() - zero;
  // A second short of the room, far more than a double's rounding there.
  if (!(due_ns < static_cast<double>(room.count()) - 1e9)) {
    return std::chrono::steady_clock::time_point::max();
  }
  return zero + std::chrono::nanoseconds(std::llround(due_ns));
}

}  // namespace

Replay::Replay(std::string root, Scenario&& scenario, const ReplayOptions& options)
    : root_(std::move(root)),
      scenario_(std::move(scenario)),
      options_(options),
      zero_(std::chrono::steady_clock::now()),
      thread_(&Replay::run, this) {}

Replay::~Replay() { stop(); }

void Replay::stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
}

bool Replay::wait_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (deadline == kNever) {
    stopping_.wait(lock, [this] { return stopped_; });
    return false;
  }
  return !stopping_.wait_until(lock, deadline, [this] { return stopped_; });
}

void Replay::run() {
  // Woken at a deadline, not up to the default 50 us after it.
  (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  const std::size_t steps = scenario_.size();
  // The last step lasts as long as the gap before it, then the scenario
  // starts over at its first step's time; a scenario of one moment has
  // nothing to repeat.
  // In doubles, as the deadlines are, which no time or speed overflows.
  double period = 0;
  if (options_.loop && steps >= 2) {
    const auto last = static_cast<double>(scenario_[steps - 1].time_ns);
    period = last + (last - static_cast<double>(scenario_[steps - 2].time_ns)) -
             static_cast<double>(scenario_.front().time_ns);
  }
  Entry sensor = sensor_entry(scenario_.front());
  Entry limit = limit_entry(scenario_.front());
  PlatformAnswer platform = platform_answer(scenario_.front());
  try {
    for (std::int64_t cycle = 0;; ++cycle) {
      for (std::size_t i = cycle == 0 ? 1 : 0; i < steps; ++i) {
        const double due_ns =
            (static_cast<double>(cycle) * period + static_cast<double>(scenario_[i].time_ns)) /
            options_.speed;
        const auto deadline = deadline_after(zero_, due_ns);
        // Made ahead, so that at the deadline only a rename is left to do.
        std::vector<Change> changes = stage_changes(root_, scenario_[i], &sensor, &limit);
        PlatformAnswer next_platform = platform_answer(scenario_[i]);
        const bool platform_changes = options_.platform && !(next_platform == platform);
        if (!wait_until(deadline)) {
          for (const Change& change : changes) {
            (void)::unlink(change.staged.c_str());
          }
          return;
        }
        for (Change& change : changes) {
          put_staged(root_, change.relative, change.next, change.staged);
          *change.now = std::move(change.next);
          if (options_.record_lateness) {
            lateness_.add(std::chrono::steady_clock::now() - deadline);
          }
        }
        if (platform_changes) {
          kesp_platform::place_answer(root_, next_platform.headroom, next_platform.status);
          platform = std::move(next_platform);
          if (options_.record_lateness) {
            lateness_.add(std::chrono::steady_clock::now() - deadline);
          }
        }
      }
      if (period <= 0) {
        return;
      }
    }
  } catch (const std::exception& error) {
    problem_ = error.what();
  }
}

int Lateness::bucket(std::uint64_t ns) {
  if (ns < kExact) {
    return static_cast<int>(ns);
  }
  const int power = 63 - __builtin_clzll(ns);  // 7 and up
  const auto within = static_cast<int>((ns >> (power - 7)) & (kExact - 1));
  return kExact + (power - 7) * kExact + within;
}

std::uint64_t Lateness::lowest(int bucket) {
  if (bucket < kExact) {
    return static_cast<std::uint64_t>(bucket);
  }
  const int power = (bucket - kExact) / kExact + 7;
  const auto within = static_cast<std::uint64_t>((bucket - kExact) % kExact);
  return (std::uint64_t{kExact} + within) << (power - 7);
}

void Lateness::add(std::chrono::nanoseconds late) {
  const auto ns = static_cast<std::uint64_t>(std::max<std::int64_t>(late.count(), 0));
  ++buckets_[bucket(ns)];
  ++count_;
  greatest_ = std::max(greatest_, late);
}

std::chrono::nanoseconds Lateness::median() const {
  std::uint64_t seen = 0;
  for (int i = 0; i < kBuckets; ++i) {
    seen += buckets_[i];
    if (seen > count_ / 2) {
      return std::chrono::nanoseconds(static_cast<std::int64_t>(lowest(i)));
    }
  }
  return std::chrono::nanoseconds(0);
}

std::string lateness_summary(const Lateness& lateness) {
  if (lateness.count() == 0) {
    return "no changes";
  }
  const auto microseconds = [](std::chrono::nanoseconds ns) {
    return static_cast<double>(ns.count()) / 1000.0;
  };
  char text[128];
  (void)std::snprintf(text, sizeof text,
                      "%llu changes, late by a median of %.1f us and at most %.1f us",
                      static_cast<unsigned long long>(lateness.count()),
                      microseconds(lateness.median()), microseconds(lateness.greatest()));
  return text;
}

}  // namespace kesp_replay
