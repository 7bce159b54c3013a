// SPDX-License-Identifier: Apache-2.0
// The one table of entry texts: what each text, as an entry's whole
// content, reads as. The core's tests run every row (the scan on the bytes,
// the reading from a file, the score beside a partner entry); the shipped
// library's tests on the simulated device run the rows marked for it. With
// it, what both layers expect of a row and of a failed open.
#ifndef KESP_TESTS_ENTRY_TEXTS_H
#define KESP_TESTS_ENTRY_TEXTS_H

#include <cstdint>
#include <string>

#include "kesp_core/entry_paths.h"
#include "kesp_core/entry_reading.h"
#include "kesp_core/score_bands.h"

namespace kesp_tests {

using namespace std::string_literals;

inline constexpr int kSensor = kesp::kSensorFields;
inline constexpr int kLimit = kesp::kLimitFields;

// Whether the shipped library's tests run the row too: a few of each kind.
inline constexpr bool kOnDevice = true;

struct EntryText {
  const char* what;
  std::string text;  // byte for byte, NUL bytes included
  int fields;        // kSensor or kLimit: which entry the text stands for
  kesp::EntryStatus status;
  std::int32_t value;  // for reading and negative
  bool on_device = false;
};

// The partner entry each text is scored beside: headroom 10000 scores 5,
// so a reading that is lost or misparsed shows.
inline const std::string kPartnerSensor = "45000\n";
inline const std::string kPartnerLimit = "115000,110000,105000,95000,55000\n";
inline constexpr std::int32_t kPartnerTemperature = 45000;
inline constexpr std::int32_t kPartnerLimitValue = 55000;

namespace texts {
constexpr kesp::EntryStatus kReading = kesp::EntryStatus::reading;
constexpr kesp::EntryStatus kNegative = kesp::EntryStatus::negative;
constexpr kesp::EntryStatus kNoNumber = kesp::EntryStatus::no_number;
constexpr kesp::EntryStatus kOutOfRange = kesp::EntryStatus::out_of_range;
}  // namespace texts

// clang-format off
inline const EntryText kEntryTexts[] = {
    // Readings.
    {"a plain sensor line", "45000\n", kSensor, texts::kReading, 45000, kOnDevice},
    {"a driver's limit line", "115000,110000,105000,95000,85000\n", kLimit, texts::kReading, 85000, kOnDevice},
    {"zero", "0\n", kSensor, texts::kReading, 0},
    {"zeros in every limit field", "0,0,0,0,0\n", kLimit, texts::kReading, 0},
    {"no line end", "45000", kSensor, texts::kReading, 45000},
    {"limit without a line end", "1,2,3,4,2000", kLimit, texts::kReading, 2000},
    {"white space, a sign and trailing text", " \t+45000 mC\n", kSensor, texts::kReading, 45000, kOnDevice},
    {"line ends and tabs before the sensor reading", "\n\r\n\t45000\n", kSensor, texts::kReading, 45000},
    {"every white space before each number", "\n\r\n\t\v\f 1,\r\n2,\t3,\v4,\f55000\n", kLimit, texts::kReading, 55000},
    {"white space after each comma", "  1,\t2, 3,\n4, 2000\n", kLimit, texts::kReading, 2000},
    {"only the fifth limit field counts", "90000,1,-7,3,2000,99999,5\n", kLimit, texts::kReading, 2000, kOnDevice},
    {"a sign before each number", "-1,+2,-3,+4,+55000\n", kLimit, texts::kReading, 55000},
    {"minus zero", "-0\n", kSensor, texts::kReading, 0},
    {"minus zero as the limit", "0,0,0,0,-0\n", kLimit, texts::kReading, 0},
    {"hexadecimal reads up to the x", "0x10\n", kSensor, texts::kReading, 0},
    {"a hexadecimal limit reads up to the x", "0,0,0,0,0x7d0\n", kLimit, texts::kReading, 0},
    {"skipped fields are not range-checked", "99999999999999999999,2,3,4,2000\n", kLimit, texts::kReading, 2000},
    {"leading zeros", "0000000000002147483647\n", kSensor, texts::kReading, 2147483647},
    {"a limit with leading zeros", "0,0,0,0,0000000000002147483647\n", kLimit, texts::kReading, 2147483647},
    {"NUL ends a number", "45\0"s "000\n", kSensor, texts::kReading, 45},
    {"NUL after the reading", "0,0,0,0,55000\0junk"s, kLimit, texts::kReading, 55000},
    {"a byte above 0x7f ends a number", "45000\xff\xfe\n", kSensor, texts::kReading, 45000},
    // Readings below zero: the driver's "unavailable".
    {"a negative sensor reading", "-1\n", kSensor, texts::kNegative, -1, kOnDevice},
    {"a negative limit reading", "0,0,0,0,-5\n", kLimit, texts::kNegative, -5, kOnDevice},
    // The bytes on either side of the digits, in runs long enough for a scan
    // that tests several bytes at a time.
    {"a colon ends a long skipped field", "1234567:,2,3,4,2000\n", kLimit, texts::kNoNumber, 0},
    {"a slash ends a long skipped field", "12345678/,2,3,4,2000\n", kLimit, texts::kNoNumber, 0},
    {"a high byte ends a long skipped field", "123456789\xb0,2,3,4,2000\n", kLimit, texts::kNoNumber, 0},
    {"a colon ends a long reading", "12345:6789\n", kSensor, texts::kReading, 12345},
    {"a long reading's digits across eight-byte groups", "0,0,0,0,000000001234567890123\n", kLimit, texts::kOutOfRange, 0},
    {"a colon after four digits of the reading", "1234:5\n", kSensor, texts::kReading, 1234},
    {"a slash among four digits of the reading", "0,0,0,0,20/00\n", kLimit, texts::kReading, 20},
    {"a high byte among four digits of the reading", "12\xb9" "34\n", kSensor, texts::kReading, 12},
    {"a skipped field of seven digits and its comma in eight bytes", "1234567,2,3,4,2000\n", kLimit, texts::kReading, 2000},
    {"a signed skipped field", "+1234567,-2,3,4,2000\n", kLimit, texts::kReading, 2000},
    {"long skipped fields across eight-byte groups", "1234567890123456,12345678,1234567,123456789,42\n", kLimit, texts::kReading, 42},
    // The 32-bit range: out of it is out of range, never wrapped (2^32
    // would otherwise pass for a temperature of 0).
    {"the largest reading", "2147483647\n", kSensor, texts::kReading, 2147483647},
    {"the largest limit", "0,0,0,0,2147483647\n", kLimit, texts::kReading, 2147483647},
    {"one past the largest reading", "2147483648\n", kSensor, texts::kOutOfRange, 0, kOnDevice},
    {"a limit one past the largest reading", "0,0,0,0,2147483648\n", kLimit, texts::kOutOfRange, 0},
    {"2^32 does not wrap to 0", "4294967296\n", kSensor, texts::kOutOfRange, 0},
    {"2^32 + 10000 does not wrap to 10000", "0,0,0,0,4294977296\n", kLimit, texts::kOutOfRange, 0, kOnDevice},
    {"the smallest reading", "-2147483648\n", kSensor, texts::kNegative, INT32_MIN},
    {"one below the smallest reading", "-2147483649\n", kSensor, texts::kOutOfRange, 0},
    {"the 64-bit limit", "9223372036854775807\n", kSensor, texts::kOutOfRange, 0},
    {"one past the 64-bit limit", "9223372036854775808\n", kSensor, texts::kOutOfRange, 0},
    {"a limit at the 64-bit limit", "0,0,0,0,9223372036854775807\n", kLimit, texts::kOutOfRange, 0},
    {"a multiple of 2^64 past the limit", "18446744073709553616\n", kSensor, texts::kOutOfRange, 0},
    {"a limit a multiple of 2^64 past the limit", "0,0,0,0,18446744073709553616\n", kLimit, texts::kOutOfRange, 0},
    {"far beyond 64 bits", "-99999999999999999999999\n", kSensor, texts::kOutOfRange, 0},
    {"far beyond 64 bits, positive", "99999999999999999999999\n", kSensor, texts::kOutOfRange, 0},
    {"a limit far beyond 64 bits", "0,0,0,0,-99999999999999999999999\n", kLimit, texts::kOutOfRange, 0},
    // Texts that hold no reading.
    {"empty", "", kSensor, texts::kNoNumber, 0, kOnDevice},
    {"an empty limit", "", kLimit, texts::kNoNumber, 0},
    {"only white space", " \n\t", kSensor, texts::kNoNumber, 0},
    {"no number", "hot\n", kSensor, texts::kNoNumber, 0},
    {"a lone sign", "-\n", kSensor, texts::kNoNumber, 0},
    {"a sign apart from its digits", "+ 45000\n", kSensor, texts::kNoNumber, 0},
    {"two signs", "0,0,0,0,+-2000\n", kLimit, texts::kNoNumber, 0},
    {"NUL before the number", "\0"s "45000\n", kSensor, texts::kNoNumber, 0},
    {"NUL among the limit fields", "0,0,\0"s "0,0,55000\n", kLimit, texts::kNoNumber, 0},
    {"invalid UTF-8 before the number", "\xc3\x28" "45000\n", kSensor, texts::kNoNumber, 0},
    {"invalid UTF-8 in place of a comma", "1\x80" "2,3,4,55000\n", kLimit, texts::kNoNumber, 0},
    {"four limit fields", "1,2,3,55000\n", kLimit, texts::kNoNumber, 0, kOnDevice},
    {"an empty fifth field", "1,2,3,4,\n", kLimit, texts::kNoNumber, 0},
    {"white space before a comma", "1 ,2,3,4,2000\n", kLimit, texts::kNoNumber, 0},
    {"semicolons for commas", "1;2;3;4;2000\n", kLimit, texts::kNoNumber, 0},
    {"a lone sign in a skipped field", "1,-,3,4,2000\n", kLimit, texts::kNoNumber, 0},
    {"an empty skipped field", "1, ,3,4,2000\n", kLimit, texts::kNoNumber, 0},
    {"a hexadecimal skipped field", "0x1,2,3,4,2000\n", kLimit, texts::kNoNumber, 0},
};
// clang-format on

// perror's rendering of the library's diagnostic for an entry that cannot be
// opened for `reason`.
inline std::string open_failure_line(const std::string& reason) {
  return "Failed to open Tj path:: " + reason + "\n";
}

inline const char* status_name(kesp::EntryStatus status) {
  switch (status) {
    case kesp::EntryStatus::reading:
      return "reading";
    case kesp::EntryStatus::negative:
      return "negative";
    case kesp::EntryStatus::missing:
      return "missing";
    case kesp::EntryStatus::refused:
      return "refused";
    case kesp::EntryStatus::unopenable:
      return "unopenable";
    case kesp::EntryStatus::unreadable:
      return "unreadable";
    case kesp::EntryStatus::no_number:
      return "no_number";
    case kesp::EntryStatus::out_of_range:
      return "out_of_range";
  }
  return "?";
}

// A reading as one string, for comparing and for failure messages: the
// status, the value where it has one and the errno where it has one.
inline std::string describe(const kesp::EntryReading& reading) {
  std::string text = status_name(reading.status);
  if (reading.status == kesp::EntryStatus::reading ||
      reading.status == kesp::EntryStatus::negative) {
    text += " " + std::to_string(reading.value);
  }
  if (reading.error != 0) {
    text += " errno " + std::to_string(reading.error);
  }
  return text;
}

inline std::string expected_reading(const EntryText& row) {
  return describe({row.status, 0, row.value});
}

// The score of a headroom by the bands table, not by the library's arithmetic.
inline int band_score(long long headroom) {
  for (const kesp::ScoreBand& band : kesp::kScoreBands) {
    if (headroom >= band.lowest && headroom <= band.highest) {
      return band.score;
    }
  }
  return -100;  // no band holds it: no score the library gives
}

// The score of the row's text in its entry, beside the partner entry: the
// band of the headroom for a reading, 0 for anything else.
inline int expected_score(const EntryText& row) {
  if (row.status != kesp::EntryStatus::reading) {
    return 0;
  }
  return row.fields == kSensor
             ? band_score(kPartnerLimitValue - static_cast<long long>(row.value))
             : band_score(static_cast<long long>(row.value) - kPartnerTemperature);
}

}  // namespace kesp_tests

#endif  // KESP_TESTS_ENTRY_TEXTS_H
