// SPDX-License-Identifier: Apache-2.0
#include "stdio_reference.h"

#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "format_reference.h"

namespace kesp_fuzz {
namespace {

constexpr std::size_t kLongestField = 511;  // bionic stops a numeric field at 512
// fscanf reads a file to its end; the library reads no more than 4096
// bytes of an entry, so only shorter entries compare.
constexpr std::size_t kLongestEntry = 4095;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether fscanf's reading of the number at text[*at] is defined and the
// same on every C library; moves *at past it. A field without digits ends
// the conversions, which is defined, and leaves *at on it.
bool defined_number(std::string_view text, std::size_t* at, bool* converted) {
  std::size_t i = *at;
  while (i < text.size() && is_space(text[i])) {
    ++i;
  }
  const std::size_t start = i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    ++i;
  }
  const std::size_t digits = i;
  unsigned long long magnitude = 0;
  bool fits = true;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    const auto digit = static_cast<unsigned long long>(text[i] - '0');
    fits = fits && magnitude <= (std::numeric_limits<unsigned long long>::max() - digit) / 10;
    magnitude = fits ? magnitude * 10 + digit : magnitude;
  }
  *converted = i > digits;
  *at = i;
  const unsigned long long bound =
      static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + (negative ? 1 : 0);
  return i - start <= kLongestField && fits && magnitude <= bound;
}

bool sensor_defined(std::string_view text) {
  std::size_t at = 0;
  bool converted = false;
  return defined_number(text, &at, &converted);
}

bool limit_defined(std::string_view text) {
  std::size_t at = 0;
  for (int field = 1; field <= 5; ++field) {
    bool converted = false;
    if (!defined_number(text, &at, &converted)) {
      return false;
    }
    if (!converted || at >= text.size() || text[at] != ',') {
      return true;  // the conversions end here
    }
    ++at;
  }
  return true;
}

enum class Entry { sensor, limit };

// One conversion over the entry's bytes; -1 when it does not yield a
// reading that fits 32 bits, as the library then treated it.
long long stdio_reading(std::string_view text, Entry entry) {
  if (text.empty()) {
    return -1;  // fmemopen takes no empty buffer; an empty entry has no reading
  }
  std::string bytes(text);
  std::FILE* file = ::fmemopen(bytes.data(), bytes.size(), "r");
  if (file == nullptr) {
    return -1;
  }
  long long value = 0;
  // NOLINTBEGIN(cert-err34-c): the reference reproduces these very calls.
  const int converted = entry == Entry::sensor ? std::fscanf(file, "%lld", &value)
                                               : std::fscanf(file, "%*d,%*d,%*d,%*d,%lld", &value);
  // NOLINTEND(cert-err34-c)
  (void)std::fclose(file);
  if (converted != 1 || value < std::numeric_limits<int>::min() ||
      value > std::numeric_limits<int>::max()) {
    return -1;
  }
  return value;
}

}  // namespace

std::optional<int> stdio_reference_score(std::string_view sensor, std::string_view limit) {
  if (sensor.size() > kLongestEntry || limit.size() > kLongestEntry || !sensor_defined(sensor) ||
      !limit_defined(limit)) {
    return std::nullopt;
  }
  const long long temperature = stdio_reading(sensor, Entry::sensor);
  const long long current_limit = stdio_reading(limit, Entry::limit);
  if (temperature < 0 || current_limit < 0) {
    return 0;
  }
  return score_band(current_limit - temperature);
}

}  // namespace kesp_fuzz
