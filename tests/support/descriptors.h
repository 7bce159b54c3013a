// SPDX-License-Identifier: Apache-2.0
#ifndef KESP_TESTS_INSTRUMENTS_DESCRIPTORS_H
#define KESP_TESTS_INSTRUMENTS_DESCRIPTORS_H

#include <sys/resource.h>

namespace kesp_tests {

// How many file descriptors this process has open. Works inside a confined
// root, where there is no /proc to list them.
int open_descriptor_count();

// The descriptor the next open would get: two system calls, so cheap enough
// to check after every call of a fuzzing run: a leaked descriptor raises it.
int lowest_free_descriptor();

// For a test of a call whose opens fail with EMFILE: lowers the process's
// soft limit on descriptors to the lowest free one, so that no descriptor is
// left, until restore() or the end of the scope puts it back. The limit is
// the whole process's: not for a test with other threads opening files.
class NoDescriptorsLeft {
 public:
  NoDescriptorsLeft();
  ~NoDescriptorsLeft();
  NoDescriptorsLeft(const NoDescriptorsLeft&) = delete;
  NoDescriptorsLeft& operator=(const NoDescriptorsLeft&) = delete;

  // Whether the limit was lowered.
  bool ok() const { return lowered_; }
  // Puts the limit back as it was; whether that worked.
  bool restore();

 private:
  rlimit saved_{};
  bool lowered_ = false;
};

}  // namespace kesp_tests

#endif  // KESP_TESTS_INSTRUMENTS_DESCRIPTORS_H
