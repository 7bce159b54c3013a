// SPDX-License-Identifier: Apache-2.0
// Its C# port: bindings/unity/Runtime/KespReplay.cs (the Unity Editor's replay, each
// row from its time divided by the speed); a change here is made there too.
// Plays a scenario on a device's entries, and on the simulated platform's
// answers where it holds them: from the moment it starts, each
// step's entries are put in place at the step's time divided by the speed,
// as deadlines on the monotonic clock, so that a long scenario does not
// drift. Each entry changes at once for a reader (simulated_device.h's place);
// the two entries of a step change one after the other.
#ifndef KESP_REPLAY_REPLAY_H
#define KESP_REPLAY_REPLAY_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scenario.h"

namespace kesp_replay {

struct ReplayOptions {
  double speed = 1;
  // Start over when the last step has lasted as long as the gap before it.
  bool loop = false;
  // Keep how late the changes were, for lateness().
  bool record_lateness = false;
  // Play the steps' platform answers too (platform_answer()), on a device
  // with the simulated platform laid out; the first step's is in place
  // already, as its entries are.
  bool platform = false;
};

// How late the changes of a replay were, in fixed space however long it
// runs: their count, the greatest, and a histogram that gives the median
// to within 1 %.
class Lateness {
 public:
  void add(std::chrono::nanoseconds late);
  std::uint64_t count() const { return count_; }
  std::chrono::nanoseconds greatest() const { return greatest_; }
  // Of the changes added, the one in the middle by lateness, rounded down
  // to its bucket; 0 when there were none.
  std::chrono::nanoseconds median() const;

 private:
  // Below 128 ns a bucket a nanosecond; above, 128 buckets for each power
  // of two.
  static constexpr int kExact = 128;
  static constexpr int kBuckets = kExact + 57 * kExact;
  static int bucket(std::uint64_t ns);
  static std::uint64_t lowest(int bucket);

  std::uint64_t count_ = 0;
  std::chrono::nanoseconds greatest_{0};
  std::uint64_t buckets_[kBuckets] = {};
};

class Replay {
 public:
  // Starts now, with the first step's entries in place under `root`
  // already (a device made with them); the others follow in a thread of the
  // replay's own. The scenario is moved in, not copied.
  Replay(std::string root, Scenario&& scenario, const ReplayOptions& options);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;
  Replay(Replay&&) = delete;
  Replay& operator=(Replay&&) = delete;

  // Ends the replay; the entries keep what they hold.
  void stop();

  // After stop(): why a change could not be made, which ended the replay
  // early, or "".
  const std::string& problem() const { return problem_; }

  // After stop(), with record_lateness: for the changes made, how long
  // after its deadline each entry held its new content.
  const Lateness& lateness() const { return lateness_; }

 private:
  void run();
  // Waits until `deadline`, for ever when it is `kNever`; false when
  // stopped first.
  bool wait_until(std::chrono::steady_clock::time_point deadline);
  static constexpr std::chrono::steady_clock::time_point kNever =
      std::chrono::steady_clock::time_point::max();

  std::string root_;
  Scenario scenario_;
  ReplayOptions options_;
  std::chrono::steady_clock::time_point zero_;
  std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::string problem_;
  Lateness lateness_;
  std::thread thread_;
};

// Median and greatest of `lateness`, as "N changes, late by a median of
// X us and at most Y us".
std::string lateness_summary(const Lateness& lateness);

}  // namespace kesp_replay

#endif  // KESP_REPLAY_REPLAY_H
