// SPDX-License-Identifier: Apache-2.0
// One field of a caller-owned opaque state (a trend's, a watcher's)
// overwritten with a value of its type, the state's magic left as it was:
// what the state tests feed the calls, which must refuse it or go on
// within their rules.
#ifndef KESP_TESTS_STATE_CORRUPTION_H
#define KESP_TESTS_STATE_CORRUPTION_H

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace kesp_tests {

struct Corruption {
  std::string field;
  std::size_t offset;  // of the field in the state
  std::size_t size;
  std::array<unsigned char, 8> bytes;

  // Writes the value into the state that begins at `state`.
  void apply(void* state) const {
    std::memcpy(static_cast<unsigned char*>(state) + offset, bytes.data(), size);
  }
};

template <typename T>
Corruption corrupt(std::string field, std::size_t offset, T value) {
  static_assert(sizeof value <= sizeof(Corruption::bytes), "a field of at most 8 bytes");
  Corruption c{std::move(field), offset, sizeof value, {}};
  std::memcpy(c.bytes.data(), &value, sizeof value);
  return c;
}

}  // namespace kesp_tests

#endif  // KESP_TESTS_STATE_CORRUPTION_H
