#include "entry_scan.h"

#include <cstddef>
#include <cstdint>

namespace {

// The C locale's white space (space, then \t \n \v \f \r, which are
// contiguous); the host's locale has no say in the format.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// INT32_MAX + 1, the magnitude of INT32_MIN: the largest a reading can have.
constexpr std::uint64_t kMagnitudeLimit = 2147483648U;

// The digits of the reading. The magnitude stays at most kMagnitudeLimit,
// so ten times it plus a digit fits 64 bits and the arithmetic cannot
// overflow however many digits follow; a number that grows past the limit
// is out of range for good.
const char* take_digits(EntryScan* scan, const char* at, const char* end) {
  // Kept in locals: the bytes are chars, which may alias the scan, so the
  // compiler would otherwise reload both fields on every digit.
  std::uint64_t magnitude = scan->magnitude;
  bool out_of_range = scan->out_of_range;
  for (; at < end && is_digit(*at); ++at) {
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(*at - '0');
    if (magnitude > kMagnitudeLimit) {
      out_of_range = true;
      magnitude = 0;  // stays small, so the arithmetic goes on without overflow
    }
  }
  scan->magnitude = static_cast<std::uint32_t>(magnitude);
  scan->out_of_range = out_of_range;
  return at;
}

// The digits of a number before the reading, which are dropped unchecked.
const char* skip_digits(const char* at, const char* end) {
  while (at < end && is_digit(*at)) {
    ++at;
  }
  return at;
}

// The byte after a number's last digit.
void end_number(EntryScan* scan, char c) {
  if (scan->fields_left == 1) {
    scan->step = ScanStep::done;
  } else if (c == ',') {
    --scan->fields_left;
    scan->step = ScanStep::before_number;
  } else {
    scan->step = ScanStep::failed;
  }
}

// Starts a number at its first byte after the white space: a sign or a digit.
const char* start_number(EntryScan* scan, const char* at) {
  scan->negative = *at == '-';
  scan->out_of_range = false;
  scan->magnitude = 0;
  if (*at == '+' || *at == '-') {
    scan->step = ScanStep::after_sign;
    return at + 1;
  }
  scan->step = is_digit(*at) ? ScanStep::in_digits : ScanStep::failed;
  return at;
}

bool finished(const EntryScan& scan) {
  return scan.step == ScanStep::done || scan.step == ScanStep::failed;
}

}  // namespace

EntryScan begin_scan(int fields) {
  EntryScan scan;
  scan.fields_left = fields;
  return scan;
}

bool scan_bytes(EntryScan* scan, const char* bytes, std::size_t size) {
  const char* at = bytes;
  const char* const end = bytes + size;
  // Each step takes a whole run of its bytes at once; a piece may end in
  // the middle of any of them, and the next piece goes on from there.
  while (at < end && !finished(*scan)) {
    switch (scan->step) {
      case ScanStep::before_number:
        while (at < end && is_space(*at)) {
          ++at;
        }
        if (at < end) {
          at = start_number(scan, at);
        }
        break;
      case ScanStep::after_sign:
        scan->step = is_digit(*at) ? ScanStep::in_digits : ScanStep::failed;
        break;
      case ScanStep::in_digits:
        at = scan->fields_left == 1 ? take_digits(scan, at, end) : skip_digits(at, end);
        if (at < end) {
          end_number(scan, *at);
          ++at;
        }
        break;
      case ScanStep::done:
      case ScanStep::failed:
        break;
    }
  }
  return finished(*scan);
}

std::int32_t scanned_reading(const EntryScan& scan, std::int32_t unavailable) {
  // The entry may end right after the reading's last digit.
  const bool complete =
      scan.step == ScanStep::done || (scan.step == ScanStep::in_digits && scan.fields_left == 1);
  if (!complete || scan.out_of_range) {
    return unavailable;
  }
  if (scan.negative) {
    // -2^31 included: negate in 64 bits, where every magnitude fits.
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(scan.magnitude));
  }
  if (scan.magnitude > kMagnitudeLimit - 1) {
    return unavailable;
  }
  return static_cast<std::int32_t>(scan.magnitude);
}
