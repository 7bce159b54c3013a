// The two entries' formats as the library reads them, including contents
// that do not hold a usable reading: every one of those gives 0, silently.
#include <gtest/gtest.h>

#include <string>

#include "score_call.h"
#include "simulated_device.h"

namespace {

using namespace std::string_literals;

struct FormatCase {
  const char* what;
  std::string sensor;  // byte for byte, NUL bytes included
  std::string limit;
  int score;
};

// Headroom 10000 scores 5 and 2000 scores 1, far from 0, so a reading that is
// lost or misparsed shows.
const FormatCase kFormatCases[] = {
    // Valid readings.
    {"zeros on both sides", "0\n", "0,0,0,0,0\n", 0},
    {"a plain reading", "45000\n", "115000,110000,105000,95000,55000\n", 5},
    {"sensor with white space, a sign and trailing text", " \t+45000 mC\n", "0,0,0,0,55000\n", 5},
    {"sensor without a line end", "45000", "0,0,0,0,55000", 5},
    {"only the fifth limit field counts", "0\n", "90000,1,-7,3,2000,99999,5\n", 1},
    {"white space before each limit field", "0\n", "  1,\t2, 3,\n4, 2000\n", 1},
    {"the largest reading", "2147483647\n", "0,0,0,0,2147483647\n", 0},
    {"largest headroom", "0\n", "0,0,0,0,2147483647\n", 9},
    {"most negative headroom", "2147483647\n", "0,0,0,0,0\n", -2},
    {"skipped limit fields are not range-checked", "0\n", "99999999999999999999,2,3,4,2000\n", 1},
    {"line ends and tabs before each number", "\n\r\n\t45000\n", "\n1,\r\n2,\t3,\v4,\f55000\n", 5},
    {"a sign before each number", "+45000\n", "-1,+2,-3,+4,+55000\n", 5},
    {"minus zero is zero", "-0\n", "0,0,0,0,2000\n", 1},
    {"minus zero as the limit", "0\n", "0,0,0,0,-0\n", 0},
    {"hexadecimal is read up to the x", "0x10\n", "0,0,0,0,2000\n", 1},
    {"a hexadecimal limit reads as 0", "0\n", "0,0,0,0,0x7d0\n", 0},
    {"a hexadecimal skipped field", "0\n", "0x1,2,3,4,2000\n", 0},
    {"limit without a line end", "0\n", "1,2,3,4,2000", 1},
    // Negative readings are unavailable.
    {"negative temperature", "-1\n", "0,0,0,0,85000\n", 0},
    {"negative limit", "45000\n", "0,0,0,0,-5\n", 0},
    // Contents that hold no reading.
    {"empty sensor", "", "0,0,0,0,55000\n", 0},
    {"sensor that is no number", "hot\n", "0,0,0,0,55000\n", 0},
    {"empty limit", "45000\n", "", 0},
    {"limit with four fields", "45000\n", "1,2,3,55000\n", 0},
    {"limit with an empty fifth field", "45000\n", "1,2,3,4,\n", 0},
    {"white space before a comma", "0\n", "1 ,2,3,4,2000\n", 0},
    {"limit fields separated by semicolons", "0\n", "1;2;3;4;2000\n", 0},
    {"a lone sign", "-\n", "0,0,0,0,55000\n", 0},
    {"a sign apart from its digits", "+ 45000\n", "0,0,0,0,55000\n", 0},
    {"a lone sign in a skipped field", "0\n", "1,-,3,4,2000\n", 0},
    {"two signs", "0\n", "0,0,0,0,+-2000\n", 0},
    {"white space after a comma but before the next comma", "0\n", "1, ,3,4,2000\n", 0},
    // Numbers that do not fit a 32-bit reading are unavailable, not wrapped:
    // 4294967296 would otherwise pass for a temperature of 0.
    {"sensor one past the largest reading", "2147483648\n", "0,0,0,0,55000\n", 0},
    {"sensor of 2^32", "4294967296\n", "0,0,0,0,55000\n", 0},
    {"sensor beyond 64 bits", "99999999999999999999999\n", "0,0,0,0,55000\n", 0},
    {"sensor below the smallest reading", "-2147483649\n", "0,0,0,0,55000\n", 0},
    {"the smallest reading is negative", "-2147483648\n", "0,0,0,0,55000\n", 0},
    {"limit one past the largest reading", "0\n", "0,0,0,0,2147483648\n", 0},
    {"largest reading with leading zeros", "0\n", "0,0,0,0,0000000000002147483647\n", 9},
    {"sensor at the 64-bit limit", "9223372036854775807\n", "0,0,0,0,55000\n", 0},
    {"sensor one past the 64-bit limit", "9223372036854775808\n", "0,0,0,0,55000\n", 0},
    {"limit at the 64-bit limit", "0\n", "0,0,0,0,9223372036854775807\n", 0},
    {"limit past 64 bits by a multiple of 2^64", "0\n", "0,0,0,0,18446744073709553616\n", 0},
    {"limit of 2^32 + 10000", "0\n", "0,0,0,0,4294977296\n", 0},
    {"limit beyond 64 bits", "0\n", "0,0,0,0,-99999999999999999999999\n", 0},
    // Bytes that are no text: a NUL ends a number like any other non-digit.
    {"NUL inside the sensor number",
     "45\0"s
     "000\n",
     "0,0,0,0,10045\n", 5},
    {"NUL before the sensor number",
     "\0"s
     "45000\n",
     "0,0,0,0,55000\n", 0},
    {"NUL after the fifth limit field", "45000\n",
     "0,0,0,0,55000\0"s
     "junk",
     5},
    {"NUL inside the limit fields", "45000\n",
     "0,0,\0"s
     "0,0,55000\n",
     0},
    {"invalid UTF-8 after the sensor number", "45000\xff\xfe\n", "0,0,0,0,55000\n", 5},
    {"invalid UTF-8 before the sensor number",
     "\xc3\x28"
     "45000\n",
     "0,0,0,0,55000\n", 0},
    {"invalid UTF-8 in place of a comma", "45000\n",
     "1\x80"
     "2,3,4,55000\n",
     0},
};

TEST(EntryFormats, EachContentGivesItsScoreAndWritesNothing) {
  for (const FormatCase& c : kFormatCases) {
    SCOPED_TRACE(c.what);
    kesp_tests::expect_quiet_score(c.sensor, c.limit, c.score);
  }
}

}  // namespace
