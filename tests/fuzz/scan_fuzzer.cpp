// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes through the core's scan in-process, against the reference
// reading of the format, down to why there is no reading: no device and no
// process per input, so it covers far more inputs a second than the targets
// that call the shipped library.
// The first byte chooses the entry's format and where the text is split
// into two reads, so that resuming a scan is fuzzed as well.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "format_reference.h"
#include "kesp_core/entry_paths.h"
#include "kesp_core/entry_reading.h"
#include "kesp_core/entry_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const int fields = (data[0] & 1) != 0 ? kesp::kLimitFields : kesp::kSensorFields;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = text.empty() ? 0 : (data[0] >> 1) % (text.size() + 1);

  kesp::EntryScan scan = kesp::begin_scan(fields);
  if (!kesp::scan_bytes(&scan, text.data(), split)) {
    (void)kesp::scan_bytes(&scan, text.data() + split, text.size() - split);
  }
  const kesp::EntryReading reading = kesp::scanned_reading(scan);
  const std::optional<long long> number = kesp_fuzz::reference_number(text, fields);
  kesp::EntryStatus expected = kesp::EntryStatus::no_number;
  if (number) {
    expected = *number < INT32_MIN || *number > INT32_MAX ? kesp::EntryStatus::out_of_range
               : *number < 0                              ? kesp::EntryStatus::negative
                                                          : kesp::EntryStatus::reading;
  }
  const bool has_value =
      expected == kesp::EntryStatus::reading || expected == kesp::EntryStatus::negative;
  if (reading.status != expected || reading.error != 0 ||
      reading.value != (has_value ? *number : 0)) {
    (void)std::fprintf(stderr,
                       "scan gave status %d value %d, the reference status %d value %lld, "
                       "fields %d\n",
                       static_cast<int>(reading.status), static_cast<int>(reading.value),
                       static_cast<int>(expected), number.value_or(0), fields);
    std::abort();
  }
  return 0;
}
