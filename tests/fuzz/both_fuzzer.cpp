// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as both entries: the first byte says how many of the rest
// go to the sensor entry; the limit entry gets what remains.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_device.h"

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  kesp_fuzz::require_simulated_device();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) {
    kesp_fuzz::check_score({}, {});
    return 0;
  }
  const std::string_view rest = input.substr(1);
  const std::size_t split = std::min<std::size_t>(data[0], rest.size());
  kesp_fuzz::check_score(rest.substr(0, split), rest.substr(split));
  return 0;
}
