#include "kesp_core/entry_scan.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace kesp {
namespace {

// The C locale's white space (space, then \t \n \v \f \r, which are
// contiguous); the host's locale has no say in the format.
bool is_space(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t'; }

// The first byte from `at` on that is no white space, or `end`. Digits lie
// above the space character, so one compare passes the usual first byte.
const char* skip_space(const char* at, const char* end) {
  while (at < end && static_cast<unsigned char>(*at) <= ' ' && is_space(*at)) {
    ++at;
  }
  return at;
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
  // dispatch at every step would cost more than the bytes themselves. The
  // numbers before the reading are only stepped over.
  switch (step) {
    case ScanStep::before_number:
      if (fields_left == 1) {
        goto reading;
      }
      goto skipped;
    case ScanStep::after_sign:
      if (fields_left == 1) {
        goto reading_first_digit;
      }
      goto skipped_first_digit;
    case ScanStep::in_digits:
      if (fields_left == 1) {
        goto reading_digits;
      }
      goto skipped_digits;
    case ScanStep::done:
    case ScanStep::failed:
      return true;
  }

  while (fields_left > 1) {
  skipped:
    // A driver writes its numbers without white space or sign: the usual
    // first byte is a digit, which goes straight to the digits.
    if (at < end && digit_value(*at) <= 9) {
      goto skipped_digits;
    }
    at = skip_space(at, end);
    if (at == end) {
      step = ScanStep::before_number;
      goto suspend;
    }
    at += static_cast<int>(*at == '-' || *at == '+');
  skipped_first_digit:
    if (at == end) {
      step = ScanStep::after_sign;
      goto suspend;
    }
    if (digit_value(*at) > 9) {
      step = ScanStep::failed;
      goto suspend;
    }
  skipped_digits:
    at += digit_run(at, end);
    if (at == end) {
      step = ScanStep::in_digits;
      goto suspend;
    }
    if (*at != ',') {
      step = ScanStep::failed;
      goto suspend;
    }
    ++at;
    --fields_left;
  }

reading:
  if (at < end && digit_value(*at) <= 9) {
    negative = false;
    out_of_range = false;
    magnitude = 0;
    goto reading_digits;
  }
  at = skip_space(at, end);
  if (at == end) {
    step = ScanStep::before_number;
    goto suspend;
  }
  negative = *at == '-';
  out_of_range = false;
  magnitude = 0;
  at += static_cast<int>(negative || *at == '+');
reading_first_digit:
  if (at == end) {
    step = ScanStep::after_sign;
    goto suspend;
  }
  if (digit_value(*at) > 9) {
    step = ScanStep::failed;
    goto suspend;
  }
reading_digits:
  // The magnitude stays at most kMagnitudeLimit, so ten times it plus a
  // digit fits 64 bits however many digits follow; a number that grows past
  // the limit is out of range for good.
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
  // Whatever follows the reading's last digit ends it.
  step = at == end ? ScanStep::in_digits : ScanStep::done;

suspend:
  scan->step = step;
  scan->fields_left = fields_left;
  scan->negative = negative;
  scan->out_of_range = out_of_range;
  scan->magnitude = static_cast<std::uint32_t>(magnitude);
  return step == ScanStep::done || step == ScanStep::failed;
}

}  // namespace kesp
