// SPDX-License-Identifier: Apache-2.0
#include "entry_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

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

void put_fifo(const std::string& path) {
  remove_entry(path);
  if (::mkfifo(path.c_str(), 0644) != 0) {
    fail("mkfifo " + path);
  }
}

void put_link(const std::string& path, const std::string& target) {
  remove_entry(path);
  if (::symlink(target.c_str(), path.c_str()) != 0) {
    fail("symlink " + path);
  }
}

FifoWriter::FifoWriter(const std::string& path) {
  // Read and write: Linux opens a FIFO so at once, reader or not.
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    fail("open " + path);
  }
}

FifoWriter::~FifoWriter() { (void)::close(fd_); }

void FifoWriter::write(const std::string& text) const {
  if (::write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    fail("write to a FIFO");
  }
}

Terminal::Terminal() {
  main_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (main_ < 0 || ::grantpt(main_) != 0 || ::unlockpt(main_) != 0) {
    return;
  }
  char name[128] = {};
  if (::ptsname_r(main_, name, sizeof name) == 0) {
    path_ = name;
  }
}

Terminal::~Terminal() {
  if (main_ >= 0) {
    (void)::close(main_);
  }
}

Deadline::Deadline(unsigned seconds) { (void)::alarm(seconds); }

Deadline::~Deadline() { (void)::alarm(0); }

void remove_entry(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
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

}  // namespace kesp_tests
