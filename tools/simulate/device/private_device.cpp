// SPDX-License-Identifier: Apache-2.0
#include "private_device.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "device_run.h"
#include "simulated_device.h"

namespace kesp_simulated_device {
namespace {

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

// Where the simulated device's /proc/self leads, so that the fresh /proc
// keeps the loader's and the sanitizers' way to the real procfs.
std::string host_proc_link() {
  char target[256] = {};
  const ssize_t length = ::readlink("/proc/self", target, sizeof target - 1);
  if (length <= 0) {
    return {};
  }
  std::string link(target, static_cast<std::size_t>(length));
  const std::string::size_type slash = link.rfind('/');
  return slash == std::string::npos ? std::string() : link.substr(0, slash);
}

}  // namespace

std::string take_private_device() {
  if (!on_simulated_device()) {
    return "not on a simulated device";
  }
  for (const char* entry : {kSensorEntry, kLimitEntry}) {
    if (std::strncmp(entry, "proc/", 5) != 0) {
      return std::string("/") + entry + " is not in /proc, which a private device replaces";
    }
  }
  const std::string host_proc = host_proc_link();
  // The program holds no capability on its device: it mounts in a user
  // namespace of its own.
  std::string rights = take_mount_rights();
  if (!rights.empty()) {
    return rights;
  }
  if (::unshare(CLONE_NEWNS) != 0) {
    return failure("unshare(CLONE_NEWNS)");
  }
  // The fresh /proc reaches no other process: a simulated device's programs
  // run with every mount private (device_run.h), so a copy of them is too.
  if (::mount("tmpfs", "/proc", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
    return failure("mounting a fresh /proc");
  }
  if (!host_proc.empty()) {
    std::string problem = link_process_entries("/proc", host_proc);
    if (!problem.empty()) {
      return problem;
    }
  }
  for (const char* entry : {kSensorEntry, kLimitEntry}) {
    const std::string directory = std::string(kDeviceRoot) + entry_directory(entry);
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
      return "making " + directory + ": " + error.message();
    }
  }
  return {};
}

}  // namespace kesp_simulated_device
