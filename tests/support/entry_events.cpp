// SPDX-License-Identifier: Apache-2.0
#include "entry_events.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace kesp_tests {

EntryEvents::EntryEvents(const std::vector<std::pair<std::string, std::string>>& entries,
                         const std::vector<std::pair<std::string, std::string>>& written)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) {
    throw std::system_error(errno, std::generic_category(), "inotify_init1");
  }
  const auto watch = [this](const std::string& path, const std::string& name, std::uint32_t mask) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
      return;
    }
    const int wd = ::inotify_add_watch(fd_, path.c_str(), mask);
    if (wd < 0) {
      throw std::system_error(errno, std::generic_category(), "inotify_add_watch " + path);
    }
    watches_.emplace_back(wd, name);
  };
  for (const auto& [path, name] : entries) {
    watch(path, name, IN_OPEN | IN_ACCESS | IN_CLOSE);
  }
  for (const auto& [path, name] : written) {
    watch(path, name, IN_MODIFY);
  }
}

EntryEvents::~EntryEvents() { (void)::close(fd_); }

std::vector<std::string> EntryEvents::take() {
  std::vector<std::string> events;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    for (ssize_t at = 0; at < n;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      at += static_cast<ssize_t>(sizeof event + event.len);
      std::string name = "?";
      for (const auto& [wd, watched] : watches_) {
        if (wd == event.wd) {
          name = watched;
        }
      }
      for (const auto& [mask, verb] :
           {std::pair{IN_OPEN, "open "}, std::pair{IN_ACCESS, "read "},
            std::pair{IN_MODIFY, "write "}, std::pair{IN_CLOSE, "close "}}) {
        if ((event.mask & static_cast<std::uint32_t>(mask)) != 0) {
          events.push_back(verb + name);
        }
      }
    }
  }
  return events;
}

}  // namespace kesp_tests
