#include "kesp_core/entry_scan.h"

#include <cstddef>
#include <cstdint>

namespace kesp {
namespace {

// The C locale's white space: space, then \t \n \v \f \r, which are
// contiguous. The host's locale has no say in the format.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// INT32_MAX + 1, the magnitude of INT32_MIN: the largest a reading can have.
constexpr std::uint64_t kMagnitudeLimit = 2147483648U;

bool is_decided(const EntryScan& scan) {
  return scan.step == ScanStep::done || scan.step == ScanStep::failed;
}

void add_digit(EntryScan& scan, char c) {
  if (scan.out_of_range) {
    return;  // for good: no later digit brings it back
  }
  const std::uint64_t grown = std::uint64_t{scan.magnitude} * 10 + static_cast<unsigned>(c - '0');
  if (grown > kMagnitudeLimit) {
    scan.out_of_range = true;
    scan.magnitude = 0;
  } else {
    scan.magnitude = static_cast<std::uint32_t>(grown);
  }
}

// One byte of the entry, in the step the bytes before it left.
void scan_byte(EntryScan& scan, char c) {
  switch (scan.step) {
    case ScanStep::before_number:
      if (is_space(c)) {
        return;
      }
      scan.step = ScanStep::after_sign;
      if (c == '+' || c == '-') {
        scan.negative = c == '-';
        return;
      }
      [[fallthrough]];  // no sign: this byte must be the first digit
    case ScanStep::after_sign:
      if (!is_digit(c)) {
        scan.step = ScanStep::failed;
        return;
      }
      scan.step = ScanStep::in_digits;
      [[fallthrough]];
    case ScanStep::in_digits:
      if (is_digit(c)) {
        add_digit(scan, c);
      } else if (scan.fields_left == 1) {
        scan.step = ScanStep::done;  // whatever follows the reading ends it
      } else if (c == ',') {
        scan = begin_scan(scan.fields_left - 1);  // the next number, from nothing
      } else {
        scan.step = ScanStep::failed;
      }
      return;
    case ScanStep::done:
    case ScanStep::failed:
      return;
  }
}

}  // namespace

bool scan_bytes(EntryScan* scan, const char* bytes, std::size_t size) {
  // Scanned in a local copy: the bytes are chars, which may alias *scan, so
  // working on it directly would reload it at every byte.
  EntryScan local = *scan;
  for (std::size_t at = 0; at < size && !is_decided(local); ++at) {
    scan_byte(local, bytes[at]);
  }
  *scan = local;
  return is_decided(local);
}

}  // namespace kesp
