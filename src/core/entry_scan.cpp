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

// Where a number's first digit must stand, after the sign if it has one:
// in_digits to go on with the digits, or the step to stop in (after_sign when
// the piece ends there, failed when the byte is no digit).
ScanStep first_digit_step(const char* at, const char* end) {
  if (at == end) {
    return ScanStep::after_sign;
  }
  return static_cast<unsigned char>(*at - '0') <= 9 ? ScanStep::in_digits : ScanStep::failed;
}

// The digit's value, or something above 9 for any other byte: one compare
// tells both.
unsigned digit_value(char c) { return static_cast<unsigned char>(c - '0'); }

// The top bit of each byte of `word` that is no digit: one above '9' (the
// sum reaches 0x80), one below '0' (the difference stays below 0x80), or one
// of 0x80 and above. Lanes are bytes; a carry out of a byte of 0x80 or above
// can only mark later bytes, which lie past the first mark anyway.
template <typename Word>
Word non_digit_marks(Word word) {
  constexpr Word kEachByte = static_cast<Word>(0x0101010101010101U);
  const Word above = word + (0x80 - ('9' + 1)) * kEachByte;
  const Word below = static_cast<Word>(~((word | 0x80 * kEachByte) - '0' * kEachByte));
  return (above | below | word) & (0x80 * kEachByte);
}

// The value of four digits, the first in the lowest byte: pairs of digits
// first (ten times each digit plus the next, in every other byte), then the
// two pairs.
std::uint32_t four_digits_value(std::uint32_t word) {
  const std::uint32_t digits = word - '0' * 0x01010101U;
  const std::uint32_t pairs = (digits * 10 + (digits >> 8)) & 0x00FF00FFU;
  return (pairs & 0xFFU) * 100 + (pairs >> 16);
}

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
    const std::uint64_t marks = non_digit_marks(word);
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
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // A driver writes its numbers as plain digits, each a few long and
    // followed by its comma: eight bytes at a time take one such number
    // whole, with one test.
    if (end - at >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, at, sizeof word);
      const std::uint64_t marks = non_digit_marks(word);
      if ((marks & 0xFFU) == 0 && marks != 0) {
        const char* const after = at + __builtin_ctzll(marks) / 8;
        if (*after == ',') {
          at = after + 1;
          --fields_left;
          continue;
        }
      }
    }
#endif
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
    step = first_digit_step(at, end);
    if (step != ScanStep::in_digits) {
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
  step = first_digit_step(at, end);
  if (step != ScanStep::in_digits) {
    goto suspend;
  }
reading_digits:
  // The magnitude stays at most kMagnitudeLimit between steps, so ten
  // thousand times it plus four digits fits 64 bits however many digits
  // follow; a number that grows past the limit is out of range for good.
  // Four digits a step where four bytes remain, then one at a time.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  while (end - at >= 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, at, sizeof word);
    if (non_digit_marks(word) != 0) {
      break;
    }
    magnitude = magnitude * 10000 + four_digits_value(word);
    at += 4;
    if (magnitude > kMagnitudeLimit) {
      out_of_range = true;
      magnitude = 0;
    }
  }
#endif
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
