/*
 * Converts recorded samples into the steps a replay plays, one step per sample in the same order.
 * read_scenario loads the file and scenario_of does the conversion, taking only the time, sensor
 * and limit of each sample.
 */
#include "scenario.h"

#include <string>

namespace kesp_replay {
namespace {

using kesp_recording::RecordedEntry;
using kesp_simulated_device::Entry;

// The caller passes the formatter because sensor and limit readings are written differently; it is
// used only for readings, while recorded text goes through unchanged.
Entry entry_of(const RecordedEntry& recorded, std::string (*driver_text)(long long)) {
  switch (recorded.kind) {
    case RecordedEntry::Kind::reading:
      return kesp_simulated_device::file(driver_text(recorded.reading));
    case RecordedEntry::Kind::text:
      return kesp_simulated_device::file(recorded.text);
    case RecordedEntry::Kind::unopenable:
      return kesp_simulated_device::unopenable();
    // Leaves the switch for the shared return below; without a default case, compilers can warn
    // when a new kind is not handled.
    case RecordedEntry::Kind::missing:
      break;
  }
  return kesp_simulated_device::missing();
}

}  // namespace

// An empty recording gives an empty scenario, which Replay cannot play.
Scenario scenario_of(const kesp_recording::Recording& recording) {
  Scenario scenario;
  scenario.reserve(recording.size());
  for (const kesp_recording::RecordedSample& sample : recording) {
    scenario.push_back({sample.time_ns, entry_of(sample.sensor, kesp_simulated_device::sensor_text),
                        entry_of(sample.limit, kesp_simulated_device::limit_text)});
  }
  return scenario;
}

Scenario read_scenario(const std::string& path) {
  return scenario_of(kesp_recording::read_recording(path));
}

}  // namespace kesp_replay
