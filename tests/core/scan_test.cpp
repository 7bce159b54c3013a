// The scan of an entry's text, in-process on plain bytes: each text fed
// whole, split in two at every position, and byte by byte, as successive
// reads may deliver it; all three must agree with the expected reading.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kesp_core/entry_scan.h"

namespace {

using namespace std::string_literals;

constexpr int kSensor = 1;
constexpr int kLimit = 5;
constexpr std::nullopt_t kNone = std::nullopt;

struct ScanCase {
  const char* what;
  std::string text;  // byte for byte, NUL bytes included
  int fields;
  std::optional<std::int32_t> reading;
};

const ScanCase kScanCases[] = {
    // Readings.
    {"a plain sensor line", "45000\n", kSensor, 45000},
    {"a driver's limit line", "115000,110000,105000,95000,85000\n", kLimit, 85000},
    {"no line end", "45000", kSensor, 45000},
    {"limit without a line end", "1,2,3,4,2000", kLimit, 2000},
    {"white space, a sign and trailing text", " \t+45000 mC\n", kSensor, 45000},
    {"every white space before each number", "\n\r\n\t\v\f 1,\r\n2,\t3,\v4,\f55000\n", kLimit,
     55000},
    {"only the fifth limit field counts", "90000,1,-7,3,2000,99999,5\n", kLimit, 2000},
    {"a sign before each number", "-1,+2,-3,+4,+55000\n", kLimit, 55000},
    {"minus zero", "-0\n", kSensor, 0},
    {"a negative reading is still a reading", "0,0,0,0,-5\n", kLimit, -5},
    {"hexadecimal reads up to the x", "0x10\n", kSensor, 0},
    {"skipped fields are not range-checked", "99999999999999999999,2,3,4,2000\n", kLimit, 2000},
    {"leading zeros", "0000000000002147483647\n", kSensor, 2147483647},
    {"NUL ends a number",
     "45\0"s
     "000\n",
     kSensor, 45},
    {"NUL after the reading", "0,0,0,0,55000\0junk"s, kLimit, 55000},
    {"a byte above 0x7f ends a number", "45000\xff\xfe\n", kSensor, 45000},
    // The bytes on either side of the digits, in runs long enough to be
    // tested several bytes at a time.
    {"a colon ends a long skipped field", "1234567:,2,3,4,2000\n", kLimit, kNone},
    {"a slash ends a long skipped field", "12345678/,2,3,4,2000\n", kLimit, kNone},
    {"a high byte ends a long skipped field", "123456789\xb0,2,3,4,2000\n", kLimit, kNone},
    {"a colon ends a long reading", "12345:6789\n", kSensor, 12345},
    {"a long reading's digits across eight-byte groups", "0,0,0,0,000000001234567890123\n", kLimit,
     kNone},
    {"a colon after four digits of the reading", "1234:5\n", kSensor, 1234},
    {"a slash among four digits of the reading", "0,0,0,0,20/00\n", kLimit, 20},
    {"a high byte among four digits of the reading",
     "12\xb9"
     "34\n",
     kSensor, 12},
    {"a skipped field of seven digits and its comma in eight bytes", "1234567,2,3,4,2000\n", kLimit,
     2000},
    {"a signed skipped field", "+1234567,-2,3,4,2000\n", kLimit, 2000},
    {"long skipped fields across eight-byte groups",
     "1234567890123456,12345678,1234567,123456789,42\n", kLimit, 42},
    // The 32-bit range: out of it is none, never wrapped.
    {"the largest reading", "2147483647\n", kSensor, 2147483647},
    {"one past the largest reading", "2147483648\n", kSensor, kNone},
    {"2^32 does not wrap to 0", "4294967296\n", kSensor, kNone},
    {"2^32 + 10000 does not wrap to 10000", "0,0,0,0,4294977296\n", kLimit, kNone},
    {"the smallest reading", "-2147483648\n", kSensor, INT32_MIN},
    {"one below the smallest reading", "-2147483649\n", kSensor, kNone},
    {"a multiple of 2^64 past the limit", "18446744073709553616\n", kSensor, kNone},
    {"far beyond 64 bits", "-99999999999999999999999\n", kSensor, kNone},
    // Texts that hold no reading.
    {"empty", "", kSensor, kNone},
    {"only white space", " \n\t", kSensor, kNone},
    {"no number", "hot\n", kSensor, kNone},
    {"a lone sign", "-\n", kSensor, kNone},
    {"a sign apart from its digits", "+ 45000\n", kSensor, kNone},
    {"two signs", "0,0,0,0,+-2000\n", kLimit, kNone},
    {"NUL before the number",
     "\0"s
     "45000\n",
     kSensor, kNone},
    {"four limit fields", "1,2,3,55000\n", kLimit, kNone},
    {"an empty fifth field", "1,2,3,4,\n", kLimit, kNone},
    {"white space before a comma", "1 ,2,3,4,2000\n", kLimit, kNone},
    {"semicolons for commas", "1;2;3;4;2000\n", kLimit, kNone},
    {"a lone sign in a skipped field", "1,-,3,4,2000\n", kLimit, kNone},
    {"an empty skipped field", "1, ,3,4,2000\n", kLimit, kNone},
    {"a hexadecimal skipped field", "0x1,2,3,4,2000\n", kLimit, kNone},
};

// Feeds the pieces in turn, stopping where the scan says it is decided, as
// a reader stops reading there.
std::optional<std::int32_t> scan_pieces(const std::vector<std::string_view>& pieces, int fields) {
  kesp::EntryScan scan = kesp::begin_scan(fields);
  for (const std::string_view piece : pieces) {
    if (kesp::scan_bytes(&scan, piece.data(), piece.size())) {
      break;
    }
  }
  return kesp::scanned_reading(scan);
}

std::string describe(const std::optional<std::int32_t>& reading) {
  return reading ? std::to_string(*reading) : "none";
}

TEST(EntryScan, EachTextGivesItsReadingHoweverItArrives) {
  for (const ScanCase& c : kScanCases) {
    SCOPED_TRACE(c.what);
    const std::string_view text = c.text;
    EXPECT_EQ(describe(scan_pieces({text}, c.fields)), describe(c.reading)) << "whole";
    for (std::size_t split = 0; split <= text.size(); ++split) {
      EXPECT_EQ(describe(scan_pieces({text.substr(0, split), text.substr(split)}, c.fields)),
                describe(c.reading))
          << "split at " << split;
    }
    std::vector<std::string_view> bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
      bytes.push_back(text.substr(at, 1));
    }
    EXPECT_EQ(describe(scan_pieces(bytes, c.fields)), describe(c.reading)) << "byte by byte";
  }
}

TEST(EntryScan, SaysItIsDecidedAtTheByteAfterTheReading) {
  // A reader stops there, so a driver's trailing text is never read.
  kesp::EntryScan scan = kesp::begin_scan(kLimit);
  const std::string_view line = "1,2,3,4,85000";
  EXPECT_FALSE(kesp::scan_bytes(&scan, line.data(), line.size()));
  EXPECT_TRUE(kesp::scan_bytes(&scan, "\n", 1));
  // Nothing after that changes the reading.
  const std::string_view more = "123,456\n";
  EXPECT_TRUE(kesp::scan_bytes(&scan, more.data(), more.size()));
  EXPECT_EQ(describe(kesp::scanned_reading(scan)), "85000");

  kesp::EntryScan failed = kesp::begin_scan(kSensor);
  EXPECT_TRUE(kesp::scan_bytes(&failed, "x", 1));
  EXPECT_TRUE(kesp::scan_bytes(&failed, "45000", 5));
  EXPECT_EQ(describe(kesp::scanned_reading(failed)), "none");
}

}  // namespace
