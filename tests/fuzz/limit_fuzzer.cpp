// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as the thermal-limit entry, against a sensor that reads well.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_device.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  kesp_fuzz::require_simulated_device();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kesp_fuzz::check_score(kesp_fuzz::kSteadySensor,
                         std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
