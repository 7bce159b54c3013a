#include "driver_events.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace kesp_simulated_device {

DriverEvents::DriverEvents(const SimulatedDevice& root)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) {
    throw std::system_error(errno, std::generic_category(), "inotify_init1");
  }
  const std::pair<const char*, const char*> entries[] = {{kSensorEntry, "sensor"},
                                                         {kLimitEntry, "limit"}};
  for (const auto& [relative, name] : entries) {
    const std::string path = root.entry_path(relative);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
      continue;
    }
    const int wd = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE);
    if (wd < 0) {
      throw std::system_error(errno, std::generic_category(), "inotify_add_watch " + path);
    }
    watches_.emplace_back(wd, name);
  }
}

DriverEvents::~DriverEvents() { ::close(fd_); }

std::vector<std::string> DriverEvents::take() {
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
      std::string entry = "?";
      for (const auto& [wd, name] : watches_) {
        if (wd == event.wd) {
          entry = name;
        }
      }
      for (const auto& [mask, verb] : {std::pair{IN_OPEN, "open "}, std::pair{IN_ACCESS, "read "},
                                       std::pair{IN_CLOSE, "close "}}) {
        if ((event.mask & static_cast<std::uint32_t>(mask)) != 0) {
          events.push_back(verb + entry);
        }
      }
    }
  }
  return events;
}

}  // namespace kesp_simulated_device
