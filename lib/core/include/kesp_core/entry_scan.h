// SPDX-License-Identifier: Apache-2.0
// Reading the numbers of a driver entry as its bytes arrive, apart from how
// they are read: the entry's text may come in pieces of any size, and the
// scan says as soon as it has what it needs, so a caller stops reading there.
//
// The format: each number is preceded by any amount of C-locale white space
// (space, \t, \n, \v, \f, \r), has an optional sign and one or more decimal
// digits. An entry holds `fields` numbers, each but the last followed at
// once by a comma; only the last is the reading, and whatever follows it is
// ignored. The numbers before it are dropped unchecked, whatever their
// length. A reading outside the 32-bit range is out of range, never wrapped.
#ifndef KESP_CORE_ENTRY_SCAN_H
#define KESP_CORE_ENTRY_SCAN_H

#include <cstddef>
#include <cstdint>

#include "kesp_core/entry_status.h"

namespace kesp {

enum class ScanStep : std::uint8_t {
  before_number,  // white space so far
  after_sign,     // waiting for the first digit, after the sign if any
  in_digits,      // digits so far
  done,           // the reading is complete
  failed,         // the text is not of the format
};

// INT32_MAX + 1, the magnitude of INT32_MIN: the largest a reading can
// have. One more stands for every magnitude past the range.
inline constexpr std::uint32_t kMagnitudeLimit = 2147483648U;
inline constexpr std::uint32_t kPastRange = kMagnitudeLimit + 1;

struct EntryScan {
  ScanStep step = ScanStep::before_number;
  int fields_left = 1;  // numbers still to come, the current one included
  bool negative = false;
  // Of the reading's digits so far, at most kPastRange; the numbers before
  // the reading are stepped over and leave it 0.
  std::uint32_t magnitude = 0;
};

// A scan of an entry holding `fields` numbers, the last being the reading.
inline EntryScan begin_scan(int fields) {
  EntryScan scan;
  scan.fields_left = fields;
  return scan;
}

// Takes the next `size` bytes of the entry. Returns true once no further
// byte can change the outcome: the reading is complete or the text failed.
bool scan_bytes(EntryScan* scan, const char* bytes, std::size_t size);

// The outcome, once the entry has ended (or scan_bytes returned true): a
// reading (`reading` or `negative`), `no_number` or `out_of_range`.
inline EntryReading scanned_reading(const EntryScan& scan) {
  // The entry may end right after the reading's last digit.
  const bool complete =
      scan.step == ScanStep::done || (scan.step == ScanStep::in_digits && scan.fields_left == 1);
  if (!complete) {
    return {EntryStatus::no_number, 0, 0};
  }
  // -2^31 is a reading, 2^31 is not: negate in 64 bits, where both fit.
  const std::int64_t value =
      scan.negative ? -static_cast<std::int64_t>(scan.magnitude) : std::int64_t{scan.magnitude};
  if (value > INT32_MAX || value < INT32_MIN) {
    return {EntryStatus::out_of_range, 0, 0};
  }
  return {value < 0 ? EntryStatus::negative : EntryStatus::reading, 0,
          static_cast<std::int32_t>(value)};
}

}  // namespace kesp

#endif  // KESP_CORE_ENTRY_SCAN_H
