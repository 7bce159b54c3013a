// SPDX-License-Identifier: Apache-2.0
#include "format_reference.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "kesp_core/score_bands.h"

namespace kesp_fuzz {
namespace {

constexpr long long kInt32Max = 2147483647;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal integer at text[at]: white space, an optional sign, at least one
// digit. Its magnitude is capped well past 32 bits, which keeps "does not
// fit" apart from every value that does. Returns the end of the digits.
struct Number {
  long long value = 0;
  std::size_t end = 0;
};
std::optional<Number> number_at(std::string_view text, std::size_t at) {
  while (at < text.size() && is_space(text[at])) {
    ++at;
  }
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  if (at >= text.size() || !is_digit(text[at])) {
    return std::nullopt;
  }
  constexpr long long kCap = 1LL << 40;
  long long magnitude = 0;
  for (; at < text.size() && is_digit(text[at]); ++at) {
    magnitude = magnitude * 10 + (text[at] - '0');
    if (magnitude > kCap) {
      magnitude = kCap;
    }
  }
  return Number{negative ? -magnitude : magnitude, at};
}

// The last of `fields` numbers, each but the last directly followed by a
// comma, its magnitude capped well past 32 bits, and where its digits end.
std::optional<Number> last_field(std::string_view text, int fields) {
  std::size_t at = 0;
  for (int field = 1; field < fields; ++field) {
    const std::optional<Number> skipped = number_at(text, at);
    if (!skipped || skipped->end >= text.size() || text[skipped->end] != ',') {
      return std::nullopt;
    }
    at = skipped->end + 1;
  }
  return number_at(text, at);
}

std::optional<long long> last_number(std::string_view text, int fields) {
  const std::optional<Number> last = last_field(text, fields);
  if (!last) {
    return std::nullopt;
  }
  return last->value;
}

bool fits_32_bits(long long value) { return value >= -kInt32Max - 1 && value <= kInt32Max; }

// A reading the library may use: it is there and not negative.
std::optional<long long> usable(std::optional<long long> reading) {
  if (!reading || !fits_32_bits(*reading) || *reading < 0) {
    return std::nullopt;
  }
  return reading;
}

}  // namespace

std::optional<long long> reference_number(std::string_view text, int fields) {
  return last_number(text, fields);
}

// The bands of headroom, limit minus temperature, from the library's table.
int score_band(long long headroom) {
  for (const kesp::ScoreBand& band : kesp::kScoreBands) {
    if (headroom >= band.lowest && headroom <= band.highest) {
      return band.score;
    }
  }
  return headroom < 0 ? kesp::kScoreBands[0].score : std::end(kesp::kScoreBands)[-1].score;
}

// The reading of an entry as a call reads the file: only its first 4096
// bytes count, and a reading they do not end (the entry goes on right after
// its last digit) is none.
std::optional<long long> entry_reading(std::string_view text, int fields) {
  constexpr std::size_t kMostRead = 4096;
  if (text.size() < kMostRead) {
    return last_number(text, fields);
  }
  const std::optional<Number> last = last_field(text.substr(0, kMostRead), fields);
  if (!last || last->end == kMostRead) {
    return std::nullopt;
  }
  return last->value;
}

int reference_score(std::string_view sensor, std::string_view limit) {
  const std::optional<long long> temperature = usable(entry_reading(sensor, 1));
  const std::optional<long long> current_limit = usable(entry_reading(limit, 5));
  if (!temperature || !current_limit) {
    return 0;
  }
  return score_band(*current_limit - *temperature);
}

}  // namespace kesp_fuzz
