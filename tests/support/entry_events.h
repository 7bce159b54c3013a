// SPDX-License-Identifier: Apache-2.0
// What a driver would see of its entries: each open, read and close, and
// each write to the files given as written-to, in the order they happened,
// whichever process made them. This is how the tests tell that an entry was
// opened, read and closed, and in which order.
#ifndef KESP_TESTS_INSTRUMENTS_ENTRY_EVENTS_H
#define KESP_TESTS_INSTRUMENTS_ENTRY_EVENTS_H

#include <string>
#include <utility>
#include <vector>

namespace kesp_tests {

class EntryEvents {
 public:
  // Watches those of the named paths that are files at this moment: an
  // entry's opens, reads and closes, or, for `written`, its writes.
  EntryEvents(const std::vector<std::pair<std::string, std::string>>& entries,
              const std::vector<std::pair<std::string, std::string>>& written = {});
  ~EntryEvents();
  EntryEvents(const EntryEvents&) = delete;
  EntryEvents& operator=(const EntryEvents&) = delete;
  EntryEvents(EntryEvents&&) = delete;
  EntryEvents& operator=(EntryEvents&&) = delete;

  // Events since the last call, such as "open sensor", "read limit",
  // "close limit", "write diagnostic". Successive reads or writes of one
  // file show as one.
  std::vector<std::string> take();

 private:
  int fd_ = -1;
  std::vector<std::pair<int, std::string>> watches_;  // watch descriptor, name
};

}  // namespace kesp_tests

#endif  // KESP_TESTS_INSTRUMENTS_ENTRY_EVENTS_H
