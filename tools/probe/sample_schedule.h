// When kesp-probe takes its samples: sample k is due k periods after the
// first, on the monotonic clock, so the period holds over hours of
// recording whatever each sample costs, and a changed wall clock changes
// nothing. A sample whose time has passed is taken at once and none is
// skipped: after a stall the samples come back to back until the schedule
// is caught up.
#ifndef KESP_TOOLS_SAMPLE_SCHEDULE_H
#define KESP_TOOLS_SAMPLE_SCHEDULE_H

#include <ctime>

namespace kesp_probe {

struct Schedule {
  timespec start{};  // of the first sample
  long period_ms = 0;
};

// A schedule whose first sample is taken now.
Schedule start_schedule(long period_ms);

// Sleeps until sample `k` is due, or returns at once when it is late.
// Returns the time the sample begins, in microseconds since the first.
long long wait_for_sample(const Schedule& schedule, long long k);

}  // namespace kesp_probe

#endif  // KESP_TOOLS_SAMPLE_SCHEDULE_H
