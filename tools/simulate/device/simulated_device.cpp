// SPDX-License-Identifier: Apache-2.0
#include "simulated_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace kesp_simulated_device {
namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path);
}

void write_whole(const std::string& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    fail("cannot create", path);
  }
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      ::close(fd);
      fail("cannot write", path);
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void remove_existing(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return;
  }
  const int rc = S_ISDIR(status.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
  if (rc != 0 && errno != ENOENT) {
    fail("cannot remove", path);
  }
}

// A memory-backed file system is what the real entries live on, and keeps
// rewriting them cheap; a disk-backed one journals every rename.
std::string temporary_base() {
  for (const char* variable : {"KESP_DEVICE_DIR", "TMPDIR"}) {
    const char* directory = std::getenv(variable);
    if (directory != nullptr && *directory != '\0') {
      return directory;
    }
  }
  struct stat status {};
  if (::stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode) &&
      ::access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return "/tmp";
}

}  // namespace

Entry file(std::string content) { return {Entry::Kind::file, std::move(content)}; }
Entry missing() { return {Entry::Kind::missing, {}}; }
Entry directory() { return {Entry::Kind::directory, {}}; }
Entry unopenable() { return {Entry::Kind::unopenable, {}}; }

std::string sensor_text(long long temperature) { return std::to_string(temperature) + "\n"; }

std::string limit_text(long long limit) {
  return std::string(kLimitThresholds) + "," + std::to_string(limit) + "\n";
}

std::string entry_directory(const char* relative) {
  const char* slash = std::strrchr(relative, '/');
  return slash == nullptr ? std::string() : std::string(relative, slash);
}

bool on_simulated_device() {
  return ::access((std::string("/") + kDeviceMarker).c_str(), F_OK) == 0;
}

std::string stage(const std::string& root, const char* relative, const Entry& entry) {
  // The temporary name is unique per thread and process, so that several
  // writers can replace the same entry at once.
  std::string staged = root + "/" + relative + ".new." + std::to_string(::getpid()) + "." +
                       std::to_string(::gettid());
  switch (entry.kind) {
    case Entry::Kind::file:
      write_whole(staged, entry.content);
      return staged;
    case Entry::Kind::unopenable:
      remove_existing(staged);
      if (::mknod(staged.c_str(), S_IFSOCK | 0644, 0) != 0) {
        fail("cannot make socket", staged);
      }
      return staged;
    case Entry::Kind::missing:
    case Entry::Kind::directory:
      break;
  }
  return {};
}

void put_staged(const std::string& root, const char* relative, const Entry& entry,
                const std::string& staged) {
  const std::string path = root + "/" + relative;
  switch (entry.kind) {
    case Entry::Kind::missing:
      remove_existing(path);
      return;
    case Entry::Kind::directory:
      remove_existing(path);
      if (::mkdir(path.c_str(), 0755) != 0) {
        fail("cannot make directory", path);
      }
      return;
    case Entry::Kind::file:
    case Entry::Kind::unopenable:
      break;
  }
  // What stands at the path is replaced in one step, so that a reader
  // opens the old entry or the new one, never finds none between them.
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    remove_existing(path);
  }
  if (::rename(staged.c_str(), path.c_str()) != 0) {
    fail("cannot rename into", path);
  }
}

void place(const std::string& root, const char* relative, const Entry& entry) {
  put_staged(root, relative, entry, stage(root, relative, entry));
}

void place_readings(const std::string& root, long long temperature, long long limit) {
  place(root, kSensorEntry, file(sensor_text(temperature)));
  place(root, kLimitEntry, file(limit_text(limit)));
}

void lay_out(const std::string& root, const Entry& sensor, const Entry& limit) {
  for (const char* entry : {kSensorEntry, kLimitEntry}) {
    std::filesystem::create_directories(std::filesystem::path(root) / entry_directory(entry));
  }
  write_whole(root + "/" + kDeviceMarker, "");
  // Scratch space for the tools a program may run under, such as valgrind.
  std::filesystem::create_directories(root + "/tmp");
  place(root, kSensorEntry, sensor);
  place(root, kLimitEntry, limit);
}

SimulatedDevice::SimulatedDevice(const Entry& sensor, const Entry& limit) {
  std::string pattern = temporary_base() + "/kesp-device-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    fail("cannot make", pattern);
  }
  path_ = buffer.data();
  // The destructor runs only for a device made whole: one that fails on
  // the way removes what it made here.
  try {
    lay_out(path_, sensor, limit);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    throw;
  }
}

SimulatedDevice::SimulatedDevice(long long temperature, long long limit)
    : SimulatedDevice(file(sensor_text(temperature)), file(limit_text(limit))) {}

SimulatedDevice::~SimulatedDevice() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string SimulatedDevice::entry_path(const char* relative) const {
  return path_ + "/" + relative;
}

}  // namespace kesp_simulated_device
