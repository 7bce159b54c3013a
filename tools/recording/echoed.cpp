// SPDX-License-Identifier: Apache-2.0
// The one echo of names and fields for the error lines (echoed.h).
#include "echoed.h"

#include <cstdio>
#include <cstring>

namespace kesp_recording {

std::size_t echo(const char* text, std::size_t size, std::size_t most, char* out) {
  std::size_t shown = 0;
  std::size_t at = 0;
  // `most` counts output bytes, and an escape is never split: 39 plain bytes and a newline under a
  // bound of 40 give 43.
  for (; at < size && shown < most; ++at) {
    // Unsigned, or a byte past ASCII would sign-extend where char is signed and print as \xFF.
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte >= 0x7f || byte == '\\') {
      (void)std::snprintf(out + shown, 5, "\\x%02X", byte);
      shown += 4;
    } else {
      out[shown++] = static_cast<char>(byte);
    }
  }
  out[shown] = '\0';
  // Input left over means the bound stopped the loop; text that just fills it gets no suffix.
  if (at < size) {
    const int cut = std::snprintf(out + shown, 40, "... (%zu bytes)", size);
    shown += cut > 0 ? static_cast<std::size_t>(cut) : 0;
  }
  return shown;
}

Echoed echoed_name(const char* text) {
  // Held by value: `text` lives only as long as the returned object.
  Echoed echoed{};
  if (text == nullptr) {
    (void)std::snprintf(echoed.text, sizeof echoed.text, "(none)");
  } else {
    (void)echo(text, std::strlen(text), kNameMost, echoed.text);
  }
  return echoed;
}

}  // namespace kesp_recording
