// SPDX-License-Identifier: Apache-2.0
#include "scenario.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

PlatformAnswer platform_answer(const ScenarioStep& step) {
  PlatformAnswer answer{"nan", 0};
  if (!step.platform_headroom.empty()) {
    // A float, as the platform answers, read from the text as the stand-in
    // reads it, and written back in the fewest digits that give it again
    // ("0.85"): the stand-in reads a state file's first 64 bytes only, and
    // a recorded headroom may hold 4,096.
    const float headroom = std::strtof(step.platform_headroom.c_str(), nullptr);
    char text[32] = "";
    for (int digits = 1; digits <= 9; ++digits) {
      (void)std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(headroom));
      if (std::strtof(text, nullptr) == headroom) {
        break;
      }
    }
    answer.headroom = text;
  }
  if (step.platform_status != kesp_recording::kNotRecorded) {
    answer.status = step.platform_status;
  }
  return answer;
}

bool has_platform(const Scenario& scenario) {
  return std::any_of(scenario.begin(), scenario.end(), [](const ScenarioStep& step) {
    return !step.platform_headroom.empty() || step.platform_status != kesp_recording::kNotRecorded;
  });
}

Scenario read_scenario(const std::string& path) { return kesp_recording::read_recording(path); }

}  // namespace kesp_replay
