/*
 * Plays scenario steps from a thread that prepares each step's changed entries under other names,
 * sleeps until the step is due, then renames them into place. The thread works on its own record
 * of what the entries hold, so an unchanged entry is not touched. mutex_ guards only stopped_;
 * problem_ and lateness_ are written by the thread without a lock, so they may be read only after
 * stop() has joined it.
 */
#include "replay.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <tuple>
#include <utility>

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
  // Points at a local of run(), so a change must not outlive that call.
  Entry* now;  // what the entry holds, kept up to date
  // Points into the scenario, which has to stay unmodified while the thread runs.
  const Entry* next;
  std::string staged;
};

std::vector<Change> stage_changes(const std::string& root, const ScenarioStep& step, Entry* sensor,
                                  Entry* limit) {
  std::vector<Change> changes;
  for (auto [relative, now, next] : {std::tuple{kSensorEntry, sensor, &step.sensor},
                                     std::tuple{kLimitEntry, limit, &step.limit}}) {
    // A step that alters only the limit yields one change; one that repeats both entries yields
    // none, though run() still waits for its time.
    if (!same(*now, *next)) {
      changes.push_back({relative, now, next, stage(root, relative, *next)});
    }
  }
  return changes;
}

}  // namespace

// The thread starts in the last initializer, since thread_ is the last member declared; run() uses
// the other members at once, so new ones belong before it.
Replay::Replay(std::string root, Scenario scenario, const ReplayOptions& options)
    : root_(std::move(root)),
      scenario_(std::move(scenario)),
      options_(options),
      zero_(std::chrono::steady_clock::now()),
      thread_(&Replay::run, this) {}

Replay::~Replay() { stop(); }

void Replay::stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so that the thread cannot check the flag, miss the notification and then
    // sleep on.
    stopped_ = true;
  }
  stopping_.notify_all();
  // A second call, such as the destructor's after an explicit stop(), finds nothing to join.
  if (thread_.joinable()) {
    thread_.join();
  }
}

bool Replay::wait_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The flag is checked even when the deadline has passed, so a late replay plays its overdue
  // steps without sleeping but still obeys stop().
  return !stopping_.wait_until(lock, deadline, [this] { return stopped_; });
}

void Replay::run() {
  // Woken at a deadline, not up to the default 50 us after it.
  (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  const std::size_t steps = scenario_.size();
  // The last step lasts as long as the gap before it, then the scenario
  // starts over; a scenario of one moment has nothing to repeat.
  std::int64_t period = 0;
  if (options_.loop && steps >= 2) {
    const std::int64_t last = scenario_[steps - 1].time_ns;
    // Steps at 0, 100 and 250 ms give 250 + 150 = 400 ms, so the second cycle begins at 400 ms.
    period = last + (last - scenario_[steps - 2].time_ns);
  }
  // Needs at least one step: front() has no meaning on an empty scenario.
  Entry sensor = scenario_.front().sensor;
  Entry limit = scenario_.front().limit;
  try {
    for (std::int64_t cycle = 0;; ++cycle) {
      // The first cycle skips step 0, which is already in place; later cycles play it to get back
      // to the start.
      for (std::size_t i = cycle == 0 ? 1 : 0; i < steps; ++i) {
        // Counted from zero_ each time, not from the previous deadline, so delays do not add up.
        // At speed 2, a step at 250 ms is due after 125 ms.
        const double due_ns = (static_cast<double>(cycle) * static_cast<double>(period) +
                               static_cast<double>(scenario_[i].time_ns)) /
                              options_.speed;
        const auto deadline = zero_ + std::chrono::nanoseconds(std::llround(due_ns));
        // Made ahead, so that at the deadline only a rename is left to do.
        const std::vector<Change> changes = stage_changes(root_, scenario_[i], &sensor, &limit);
        if (!wait_until(deadline)) {
          for (const Change& change : changes) {
            (void)::unlink(change.staged.c_str());
          }
          return;
        }
        for (const Change& change : changes) {
          put_staged(root_, change.relative, *change.next, change.staged);
          *change.now = *change.next;
          if (options_.record_lateness) {
            // Taken after the rename, so the second change of a step also counts the time spent on
            // the first.
            lateness_.push_back(std::chrono::steady_clock::now() - deadline);
          }
        }
      }
      if (period <= 0) {
        return;
      }
    }
  } catch (const std::exception& error) {
    // An exception leaving the thread's function would terminate the process, so it is kept as
    // text and the replay ends.
    problem_ = error.what();
  }
}

std::string lateness_summary(std::vector<std::chrono::nanoseconds> lateness) {
  if (lateness.empty()) {
    return "no changes";
  }
  std::sort(lateness.begin(), lateness.end());
  const auto microseconds = [](std::chrono::nanoseconds ns) {
    return static_cast<double>(ns.count()) / 1000.0;
  };
  // For an even count the median is the upper of the middle two: of 4 values, the third smallest.
  char text[128];
  (void)std::snprintf(
      text, sizeof text, "%zu changes, late by a median of %.1f us and at most %.1f us",
      lateness.size(), microseconds(lateness[lateness.size() / 2]), microseconds(lateness.back()));
  return text;
}

}  // namespace kesp_replay
