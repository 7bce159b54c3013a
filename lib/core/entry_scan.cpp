// SPDX-License-Identifier: Apache-2.0
// Its C# port: Scan() in bindings/unity/Runtime/KespRecording.cs (the Unity Editor's),
// held to tests/unit/core/entry_text_vectors.csv; a change here is made there too.
#include "kesp_core/entry_scan.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kesp {
namespace {

// The C locale's white space: space, then \t \n \v \f \r, which are
// contiguous. The host's locale has no say in the format.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first byte from `at` on that is no white space, or `end`.
const char* skip_space(const char* at, const char* end) {
  while (at < end && is_space(*at)) {
    ++at;
  }
  return at;
}

// The digits from `at` on, stepped over: a number before the reading.
const char* skip_digits(const char* at, const char* end) {
  while (at < end && is_digit(*at)) {
    ++at;
  }
  return at;
}

// The digits from `at` on, added to the reading's magnitude, which stops
// growing once it is past the range: ten times it plus a digit always fits.
const char* add_digits(EntryScan& scan, const char* at, const char* end) {
  std::uint64_t magnitude = scan.magnitude;
  while (at < end && is_digit(*at)) {
    magnitude =
        std::min<std::uint64_t>(magnitude * 10 + static_cast<unsigned>(*at - '0'), kPastRange);
    ++at;
  }
  scan.magnitude = static_cast<std::uint32_t>(magnitude);
  return at;
}

bool is_decided(ScanStep step) { return step == ScanStep::done || step == ScanStep::failed; }

}  // namespace

bool scan_bytes(EntryScan* scan, const char* bytes, std::size_t size) {
  // Scanned in a local copy: the bytes are chars, which may alias *scan, so
  // working on it directly would reload it at every byte.
  EntryScan local = *scan;
  const char* at = bytes;
  const char* const end = bytes + size;
  while (at < end && !is_decided(local.step)) {
    switch (local.step) {
      case ScanStep::before_number:
        at = skip_space(at, end);
        if (at == end) {
          break;
        }
        local.step = ScanStep::after_sign;
        if (*at == '+' || *at == '-') {
          local.negative = *at == '-';
          if (++at == end) {
            break;
          }
        }
        [[fallthrough]];
      case ScanStep::after_sign:  // this byte must be the number's first digit
        if (!is_digit(*at)) {
          local.step = ScanStep::failed;
          break;
        }
        local.step = ScanStep::in_digits;
        [[fallthrough]];
      case ScanStep::in_digits:
        at = local.fields_left == 1 ? add_digits(local, at, end) : skip_digits(at, end);
        if (at == end) {
          break;  // the digits may go on in the next piece
        }
        if (local.fields_left == 1) {
          local.step = ScanStep::done;  // whatever follows the reading ends it
        } else if (*at == ',') {
          local = begin_scan(local.fields_left - 1);  // the next number, from nothing
          ++at;
        } else {
          local.step = ScanStep::failed;
        }
        break;
      case ScanStep::done:
      case ScanStep::failed:
        break;
    }
  }
  *scan = local;
  return is_decided(local.step);
}

}  // namespace kesp
