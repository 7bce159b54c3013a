// Plays a scenario on a device's entries: from the moment it starts, each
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
  // Keep how late each change was, for replay_lateness().
  bool record_lateness = false;
};

class Replay {
 public:
  // Starts now, with the first step's entries in place under `root`
  // already (a SimulatedDevice made with them); the others follow in a thread of
  // the replay's own.
  Replay(std::string root, Scenario scenario, const ReplayOptions& options);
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

  // After stop(), with record_lateness: for each change made, how long
  // after its deadline the entry held its new content.
  const std::vector<std::chrono::nanoseconds>& lateness() const { return lateness_; }

 private:
  void run();
  // Waits until `deadline`; false when stopped first.
  bool wait_until(std::chrono::steady_clock::time_point deadline);

  std::string root_;
  Scenario scenario_;
  ReplayOptions options_;
  std::chrono::steady_clock::time_point zero_;
  std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
  std::string problem_;
  std::vector<std::chrono::nanoseconds> lateness_;
  std::thread thread_;
};

// Median and greatest of `lateness`, as "N changes, late by a median of
// X us and at most Y us".
std::string lateness_summary(std::vector<std::chrono::nanoseconds> lateness);

}  // namespace kesp_replay

#endif  // KESP_REPLAY_REPLAY_H
