#include "entry_files.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace kesp_tests {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::string temporary_root() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

}  // namespace

EntryFiles::EntryFiles() {
  std::string name = temporary_root() + "/kesp-entries-XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) {
    fail("mkdtemp " + name);
  }
  directory_ = name;
  sensor_ = directory_ + "/sensor";
  limit_ = directory_ + "/limit";
}

EntryFiles::~EntryFiles() {
  std::error_code ignored;
  // A refused file's directory is still the owner's to empty.
  std::filesystem::remove_all(directory_, ignored);
}

void put_file(const std::string& path, const std::string& content) {
  // A file is renamed over a file or a socket, but not over a directory.
  std::error_code ignored;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored))) {
    remove_entry(path);
  }
  const std::string staged = path + ".staged";
  {
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out.flush()) {
      fail("write " + staged);
    }
  }
  if (::rename(staged.c_str(), path.c_str()) != 0) {
    fail("rename to " + path);
  }
}

void put_directory(const std::string& path) {
  remove_entry(path);
  if (::mkdir(path.c_str(), 0755) != 0) {
    fail("mkdir " + path);
  }
}

void put_socket(const std::string& path) {
  remove_entry(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    throw std::length_error("socket path too long: " + path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    fail("socket");
  }
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bind_errno = errno;
  (void)::close(fd);  // the socket file stays
  if (bound != 0) {
    errno = bind_errno;
    fail("bind " + path);
  }
}

void put_refused_file(const std::string& path) {
  put_file(path, "45000\n");
  if (::chmod(path.c_str(), 0) != 0) {
    fail("chmod " + path);
  }
}

void remove_entry(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

int open_descriptor_count() {
  // The listing's own descriptor is counted too, on every call alike.
  const std::filesystem::directory_iterator listing("/proc/self/fd");
  return static_cast<int>(std::distance(listing, std::filesystem::directory_iterator{}));
}

int lowest_free_descriptor() {
  const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::close(fd);
  }
  return fd;
}

CapturedError::CapturedError() {
  std::string name = temporary_root() + "/kesp-stderr-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    fail("mkstemp " + name);
  }
  path_ = name;
  (void)std::fflush(stderr);
  saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  (void)::dup2(fd, STDERR_FILENO);
  (void)::close(fd);
}

CapturedError::~CapturedError() {
  (void)std::fflush(stderr);
  (void)::dup2(saved_, STDERR_FILENO);
  (void)::close(saved_);
  (void)::unlink(path_.c_str());
}

std::string CapturedError::text() const {
  (void)std::fflush(stderr);
  std::ifstream in(path_, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

EntryEvents::EntryEvents(const std::vector<std::pair<std::string, std::string>>& entries,
                         const std::vector<std::pair<std::string, std::string>>& written)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) {
    fail("inotify_init1");
  }
  const auto watch = [this](const std::string& path, const std::string& name, std::uint32_t mask) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
      return;
    }
    const int wd = ::inotify_add_watch(fd_, path.c_str(), mask);
    if (wd < 0) {
      fail("inotify_add_watch " + path);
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
