// SPDX-License-Identifier: Apache-2.0
// Writes the platform mapping's test vectors: each headroom and status the
// platform may answer, and the reading the sources make of it (the
// temperature and limit on the platform's scale, the headroom and the
// score), from the core's own functions, for ports of the mapping (the
// Unity Editor's KespPlatformScale) to check themselves against.
// Usage: kesp_platform_vectors OUT.csv
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>

#include "kesp_core/headroom_score.h"
#include "kesp_core/platform.h"

namespace {

// A float as text that reads back to the same float.
std::string text_of(float value) {
  if (std::isnan(value)) {
    return "nan";
  }
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

void reading_row(std::ofstream& out, const char* kind, const std::string& input,
                 std::int32_t temperature) {
  const std::int32_t limit = kesp::kPlatformScale;
  out << kind << ',' << input << ',' << temperature << ',' << limit << ',' << (limit - temperature)
      << ',' << kesp::headroom_to_score(temperature, limit) << '\n';
}

void none_row(std::ofstream& out, const char* kind, const std::string& input) {
  out << kind << ',' << input << ",-,-,-,-\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "usage: " << argv[0]
              << " OUT.csv\nWrites the platform mapping's test vectors to OUT.csv.\n";
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << "usage: " << argv[0] << " OUT.csv\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << "# kesp platform mapping test vectors, written by kesp_platform_vectors. One line\n"
         "# per headroom (kind headroom) or status alone (kind status) the platform may\n"
         "# answer, and the reading the sources make of it: temperature and limit on the\n"
         "# platform's scale, headroom = limit - temperature, and the score; '-' in all\n"
         "# four where the answer makes no reading. A port matches when every line's\n"
         "# four are equal.\n"
         "kind,input,temperature,limit,headroom,score\n";
  // Every hundredth from 0 to 1.5, which crosses every band, then the far
  // side of the scale, its edges and what lies past them.
  for (int hundredths = 0; hundredths <= 150; ++hundredths) {
    const float headroom = static_cast<float>(hundredths) / 100.0F;
    reading_row(out, "headroom", text_of(headroom), kesp::platform_temperature(headroom));
  }
  const float further[] = {0.001F,
                           0.0166F,
                           0.5F - 1e-7F,
                           2.0F,
                           5.5F,
                           kesp::kPlatformHeadroomMax,
                           std::nextafter(kesp::kPlatformHeadroomMax, 11.0F),
                           11.0F,
                           -0.0F,
                           -1e-6F,
                           -1.0F,
                           std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
  for (const float headroom : further) {
    if (!std::isnan(headroom) && kesp::platform_headroom_in_range(headroom)) {
      reading_row(out, "headroom", text_of(headroom), kesp::platform_temperature(headroom));
    } else {
      none_row(out, "headroom", text_of(headroom));
    }
  }
  for (int status = kesp::kPlatformStatusError - 1; status <= kesp::kPlatformStatusShutdown + 1;
       ++status) {
    if (status >= kesp::kPlatformStatusNone && status <= kesp::kPlatformStatusShutdown) {
      reading_row(out, "status", std::to_string(status), kesp::platform_status_temperature(status));
    } else {
      none_row(out, "status", std::to_string(status));
    }
  }
  return out ? 0 : 1;
}
