// SPDX-License-Identifier: Apache-2.0
// Writes the entry texts' test vectors: every row of the one table of entry
// texts (tests/support/entry_texts.h), with what the core's scan makes of
// it and the score beside its partner entry, for ports of the scan (the
// Unity Editor's, in KespRecording.cs) to check themselves against.
// Usage: kesp_entry_text_vectors OUT.csv
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "entry_texts.h"
#include "kesp_core/entry_scan.h"
#include "kesp_core/headroom_score.h"

namespace {

// Printable ASCII as it stands, every other byte (and the comma, the
// backslash and the quote) as \xNN, so that a line splits on its commas.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7f && c != ',' && c != '\\' && c != '"') {
      out += c;
    } else {
      char code[5];
      (void)std::snprintf(code, sizeof code, "\\x%02X", byte);
      out += code;
    }
  }
  return out;
}

kesp::EntryReading scanned(const std::string& text, int fields) {
  kesp::EntryScan scan = kesp::begin_scan(fields);
  (void)kesp::scan_bytes(&scan, text.data(), text.size());
  return kesp::scanned_reading(scan);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "usage: " << argv[0]
              << " OUT.csv\nWrites the entry texts' test vectors to OUT.csv.\n";
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << "usage: " << argv[0] << " OUT.csv\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << "# kesp entry text test vectors, written by kesp_entry_text_vectors from\n"
         "# tests/support/entry_texts.h. One line per text: the entry it stands for\n"
         "# (sensor or limit), the status the core's scan gives it, the value (the\n"
         "# reading, or a negative one; else 0), the score beside the partner entry\n"
         "# (0 without a reading), the text and the partner's text (every byte but\n"
         "# printable ASCII, the comma, the backslash and the quote as \\xNN), and\n"
         "# what the text is. A port matches when every line's status, value and\n"
         "# score are equal.\n"
         "entry,status,value,score,text,partner,what\n";
  for (const kesp_tests::EntryText& row : kesp_tests::kEntryTexts) {
    const bool sensor = row.fields == kesp_tests::kSensor;
    const kesp::EntryReading reading = scanned(row.text, row.fields);
    const bool has_value = reading.status == kesp::EntryStatus::reading ||
                           reading.status == kesp::EntryStatus::negative;
    const std::int32_t score =
        reading.status != kesp::EntryStatus::reading ? 0
        : sensor ? kesp::headroom_to_score(reading.value, kesp_tests::kPartnerLimitValue)
                 : kesp::headroom_to_score(kesp_tests::kPartnerTemperature, reading.value);
    out << (sensor ? "sensor" : "limit") << ',' << kesp_tests::status_name(reading.status) << ','
        << (has_value ? reading.value : 0) << ',' << score << ',' << escaped(row.text) << ','
        << escaped(sensor ? kesp_tests::kPartnerLimit : kesp_tests::kPartnerSensor) << ','
        << row.what << '\n';
  }
  return out ? 0 : 1;
}
