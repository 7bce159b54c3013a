// Arbitrary bytes through the core's scan in-process, against the reference
// reading of the format: no device and no process per input, so it covers
// far more inputs a second than the targets that call the shipped library.
// The first byte chooses the entry's format and where the text is split
// into two reads, so that resuming a scan is fuzzed as well.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "format_reference.h"
#include "kesp_core/entry_paths.h"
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
  const std::optional<std::int32_t> reading = kesp::scanned_reading(scan);
  const std::optional<long long> expected = kesp_fuzz::reference_reading(text, fields);
  if (reading.has_value() != expected.has_value() || (reading && *reading != *expected)) {
    (void)std::fprintf(stderr, "scan gave %lld (%s), the reference %lld (%s), fields %d\n",
                       static_cast<long long>(reading.value_or(0)), reading ? "set" : "none",
                       expected.value_or(0), expected ? "set" : "none", fields);
    std::abort();
  }
  return 0;
}
