#include "scenario.h"

#include <string>

namespace kesp_replay {
namespace {

using kesp_recording::RecordedEntry;
using kesp_simulated_device::Entry;

Entry entry_of(const RecordedEntry& recorded, std::string (*driver_text)(long long)) {
  switch (recorded.kind) {
    case RecordedEntry::Kind::reading:
      return kesp_simulated_device::file(driver_text(recorded.reading));
    case RecordedEntry::Kind::text:
      return kesp_simulated_device::file(recorded.text);
    case RecordedEntry::Kind::unopenable:
      return kesp_simulated_device::unopenable();
    case RecordedEntry::Kind::missing:
      break;
  }
  return kesp_simulated_device::missing();
}

}  // namespace

Entry sensor_entry(const ScenarioStep& step) {
  return entry_of(step.sensor, kesp_simulated_device::sensor_text);
}

Entry limit_entry(const ScenarioStep& step) {
  return entry_of(step.limit, kesp_simulated_device::limit_text);
}

Scenario read_scenario(const std::string& path) { return kesp_recording::read_recording(path); }

}  // namespace kesp_replay
