// SPDX-License-Identifier: Apache-2.0
// What every fuzz target does with one input: put the contents in place on
// the simulated device, call the shipped library, and stop at the first
// result that breaks a promise.
#ifndef KESP_FUZZ_FUZZ_DEVICE_H
#define KESP_FUZZ_FUZZ_DEVICE_H

#include <string>
#include <string_view>

#include "simulated_device.h"

namespace kesp_fuzz {

// A sensor and a limit entry that read well, for the target that varies the other.
inline constexpr std::string_view kSteadySensor = "45000\n";
inline const std::string& steady_limit() {
  static const std::string line = kesp_simulated_device::limit_text(55000);
  return line;
}

// Exits unless this process runs on a simulated device (kesp-simulate), and
// gives it a device of its own there.
void require_simulated_device();

// Writes both entries, calls kesp_score() and aborts, with the reason on
// standard error, if the score is outside -2..9, differs from the reference
// reading or, where that was defined, from fscanf's, or a descriptor was
// left open.
void check_score(std::string_view sensor, std::string_view limit);

}  // namespace kesp_fuzz

#endif  // KESP_FUZZ_FUZZ_DEVICE_H
