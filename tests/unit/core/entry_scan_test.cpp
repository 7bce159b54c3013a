// SPDX-License-Identifier: Apache-2.0
// The scan of an entry's text, in-process on plain bytes: each text of the
// table fed whole, split in two at every position, and byte by byte, as
// successive reads may deliver it; all three must give the row's reading.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "entry_texts.h"
#include "kesp_core/entry_scan.h"

namespace {

using kesp_tests::describe;
using kesp_tests::kLimit;
using kesp_tests::kSensor;

// Feeds the pieces in turn, stopping where the scan says it is decided, as
// a reader stops reading there.
std::string scan_pieces(const std::vector<std::string_view>& pieces, int fields) {
  kesp::EntryScan scan = kesp::begin_scan(fields);
  for (const std::string_view piece : pieces) {
    if (kesp::scan_bytes(&scan, piece.data(), piece.size())) {
      break;
    }
  }
  return describe(kesp::scanned_reading(scan));
}

TEST(EntryScan, EachTextGivesItsReadingHoweverItArrives) {
  for (const kesp_tests::EntryText& row : kesp_tests::kEntryTexts) {
    SCOPED_TRACE(row.what);
    const std::string expected = kesp_tests::expected_reading(row);
    const std::string_view text = row.text;
    EXPECT_EQ(scan_pieces({text}, row.fields), expected) << "whole";
    for (std::size_t split = 0; split <= text.size(); ++split) {
      EXPECT_EQ(scan_pieces({text.substr(0, split), text.substr(split)}, row.fields), expected)
          << "split at " << split;
    }
    std::vector<std::string_view> bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
      bytes.push_back(text.substr(at, 1));
    }
    EXPECT_EQ(scan_pieces(bytes, row.fields), expected) << "byte by byte";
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
  EXPECT_EQ(describe(kesp::scanned_reading(scan)), "reading 85000");

  kesp::EntryScan failed = kesp::begin_scan(kSensor);
  EXPECT_TRUE(kesp::scan_bytes(&failed, "x", 1));
  EXPECT_TRUE(kesp::scan_bytes(&failed, "45000", 5));
  EXPECT_EQ(describe(kesp::scanned_reading(failed)), "no_number");
}

}  // namespace
