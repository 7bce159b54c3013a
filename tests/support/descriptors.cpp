// SPDX-License-Identifier: Apache-2.0
#include "descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kesp_tests {

int open_descriptor_count() {
  // Descriptors are handed out lowest first, so a leak shows well below this
  // bound; scanning further would only slow the tests down.
  constexpr rlim_t kScanLimit = 4096;
  rlimit limit{};
  rlim_t end = kScanLimit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < end) {
    end = limit.rlim_cur;
  }
  int count = 0;
  for (rlim_t fd = 0; fd < end; ++fd) {
    if (::fcntl(static_cast<int>(fd), F_GETFD) != -1) {
      ++count;
    }
  }
  return count;
}

int lowest_free_descriptor() {
  // "/" opens in any root, whatever the standard streams are.
  const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
  }
  return fd;
}

NoDescriptorsLeft::NoDescriptorsLeft() {
  const int lowest_free = lowest_free_descriptor();
  if (lowest_free < 0 || ::getrlimit(RLIMIT_NOFILE, &saved_) != 0) {
    return;
  }
  rlimit exhausted = saved_;
  exhausted.rlim_cur = static_cast<rlim_t>(lowest_free);
  lowered_ = ::setrlimit(RLIMIT_NOFILE, &exhausted) == 0;
}

NoDescriptorsLeft::~NoDescriptorsLeft() { (void)restore(); }

bool NoDescriptorsLeft::restore() {
  if (!lowered_) {
    return true;
  }
  lowered_ = ::setrlimit(RLIMIT_NOFILE, &saved_) != 0;
  return !lowered_;
}

}  // namespace kesp_tests
