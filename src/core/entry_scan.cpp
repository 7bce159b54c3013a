#include "kesp_core/entry_scan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace kesp {
namespace {

// The C locale's white space (space, then \t \n \v \f \r, which are
// contiguous); the host's locale has no say in the format.
bool is_space(char c) {
  return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

// The digit's value, or something above 9 for any other byte: one compare
// tells both.
unsigned digit_value(char c) { return static_cast<unsigned char>(c - '0'); }

constexpr std::uint64_t kEachByte = 0x0101010101010101U;

// How many of the bytes from `at` on are digits, before the first other
// byte or `end`. Eight bytes are tested at a time where eight remain: a
// driver's numbers are five or six digits long, and a byte loop would spend
// more on them than the rest of the scan together.
std::size_t digit_run(const char* at, const char* end) {
  const char* const start = at;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  while (end - at >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    // The top bit of each byte that is no digit: one above '9' (the sum
    // reaches 0x80), one below '0' (the difference stays below 0x80), or
    // one of 0x80 and above. A carry out of a byte of 0x80 or above can only
    // mark later bytes, which were past the first mark anyway.
    const std::uint64_t above = word + (0x80 - ('9' + 1)) * kEachByte;
    const std::uint64_t below = ~((word | 0x80 * kEachByte) - '0' * kEachByte);
    const std::uint64_t marks = (above | below | word) & (0x80 * kEachByte);
    if (marks != 0) {
      // The first byte in memory is the lowest: count its trailing zeros.
      return static_cast<std::size_t>(at - start) +
             static_cast<std::size_t>(__builtin_ctzll(marks)) / 8;
    }
    at += 8;
  }
#endif
  while (at < end && digit_value(*at) <= 9) {
    ++at;
  }
  return static_cast<std::size_t>(at - start);
}

// INT32_MAX + 1, the magnitude of INT32_MIN: the largest a reading can have.
constexpr std::uint64_t kMagnitudeLimit = 2147483648U;

}  // namespace

EntryScan begin_scan(int fields) {
  EntryScan scan;
  scan.fields_left = fields;
  return scan;
}

bool scan_bytes(EntryScan* scan, const char* bytes, std::size_t size) {
  const char* at = bytes;
  const char* const end = bytes + size;
  // The state lives in locals while the bytes are scanned: the bytes are
  // chars, which may alias *scan, so working on it directly would reload
  // every field at every byte.
  ScanStep step = scan->step;
  int fields_left = scan->fields_left;
  bool negative = scan->negative;
  bool out_of_range = scan->out_of_range;
  std::uint64_t magnitude = scan->magnitude;

  // One pass over the numbers, as if the entry came whole. A piece may end
  // anywhere; the step where it ended is kept, and the next piece resumes
  // there. Jumping back into the pass costs nothing per byte, where a
  // dispatch at every step would cost more than the bytes themselves.
  switch (step) {
    case ScanStep::before_number:
      goto white_space;
    case ScanStep::after_sign:
      goto first_digit;
    case ScanStep::in_digits:
      goto digits;
    case ScanStep::done:
    case ScanStep::failed:
      return true;
  }
  for (;;) {
  white_space:
    while (at < end && is_space(*at)) {
      ++at;
    }
    if (at == end) {
      step = ScanStep::before_number;
      break;
    }
    negative = *at == '-';
    out_of_range = false;
    magnitude = 0;
    if (*at == '-' || *at == '+') {
      ++at;
    }
  first_digit:
    // A number has at least one digit, right after its sign if it has one.
    if (at == end) {
      step = ScanStep::after_sign;
      break;
    }
    if (digit_value(*at) > 9) {
      step = ScanStep::failed;
      break;
    }
  digits:
    if (fields_left == 1) {
      // The magnitude stays at most kMagnitudeLimit, so ten times it plus a
      // digit fits 64 bits however many digits follow; a number that grows
      // past the limit is out of range for good.
      for (; at < end; ++at) {
        const unsigned digit = digit_value(*at);
        if (digit > 9) {
          break;
        }
        magnitude = magnitude * 10 + digit;
        if (magnitude > kMagnitudeLimit) {
          out_of_range = true;
          magnitude = 0;
        }
      }
    } else {
      at += digit_run(at, end);  // a number before the reading: dropped unchecked
    }
    if (at == end) {
      step = ScanStep::in_digits;
      break;
    }
    // The byte after the number's last digit.
    if (fields_left == 1) {
      step = ScanStep::done;
      break;
    }
    if (*at != ',') {
      step = ScanStep::failed;
      break;
    }
    ++at;
    --fields_left;
  }
  scan->step = step;
  scan->fields_left = fields_left;
  scan->negative = negative;
  scan->out_of_range = out_of_range;
  scan->magnitude = static_cast<std::uint32_t>(magnitude);
  return step == ScanStep::done || step == ScanStep::failed;
}

std::optional<std::int32_t> scanned_reading(const EntryScan& scan) {
  // The entry may end right after the reading's last digit.
  const bool complete =
      scan.step == ScanStep::done || (scan.step == ScanStep::in_digits && scan.fields_left == 1);
  if (!complete || scan.out_of_range) {
    return std::nullopt;
  }
  if (scan.negative) {
    // -2^31 included: negate in 64 bits, where every magnitude fits.
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(scan.magnitude));
  }
  if (scan.magnitude > kMagnitudeLimit - 1) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(scan.magnitude);
}

}  // namespace kesp
