// SPDX-License-Identifier: Apache-2.0
// The stand-in libandroid.so of the simulated device: the platform's thermal
// calls (<android/thermal.h>), answered from the files platform_files.h
// names, which kesp-simulate lays out on the device. Built once per API
// level, each build exporting that level's calls alone (thermal_api.txt),
// for tests only: it never ships. Plain C calls, no exceptions, nothing
// kept but the count of acquisitions and the listeners, as a library that
// dlopens it meets nothing it would not meet on a device.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform_files.h"

extern "C" {

// As <android/thermal.h> declares them; the manager is opaque there.
struct AThermalManager {
  int listeners;
};
using AThermal_StatusCallback = void (*)(void* data, int status);
struct AThermalHeadroomThreshold {
  float headroom;
  int thermalStatus;
};

}  // extern "C"

namespace {

// Appends "NAME TIME\n" with one write, which O_APPEND keeps whole when
// several threads or processes call at once.
void log_call(const char* name) {
  timespec now{};
  (void)::clock_gettime(CLOCK_MONOTONIC, &now);
  char line[96];
  const int length = std::snprintf(line, sizeof line, "%s %lld\n", name,
                                   static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  const int fd = ::open(kesp_platform::kCallsFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || length <= 0) {
    return;
  }
  const ssize_t written = ::write(fd, line, static_cast<size_t>(length));
  (void)written;  // a log that cannot be written is a test that finds no call
  (void)::close(fd);
}

// The file's text, NUL-terminated; false when it cannot be read.
bool read_state(const char* path, char (&text)[kesp_platform::kStateTextMax + 1]) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const ssize_t got = ::read(fd, text, kesp_platform::kStateTextMax);
  (void)::close(fd);
  text[got > 0 ? got : 0] = '\0';
  return got >= 0;
}

long state_integer(const char* path, long otherwise) {
  char text[kesp_platform::kStateTextMax + 1];
  if (!read_state(path, text)) {
    return otherwise;
  }
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end == text ? otherwise : value;
}

bool state_present(const char* path) { return ::access(path, F_OK) == 0; }

// The calls to acquire so far, of this process.
std::atomic<long> acquisitions{0};

// LIGHT to SHUTDOWN, SEVERE at 1.0 as the platform guarantees.
const AThermalHeadroomThreshold kThresholds[] = {{0.7F, 1}, {0.85F, 2}, {1.0F, 3},
                                                 {1.1F, 4}, {1.2F, 5},  {1.3F, 6}};

}  // namespace

extern "C" {

// NOLINTBEGIN(readability-identifier-naming): the platform's names

__attribute__((visibility("default"))) AThermalManager* AThermal_acquireManager() {
  log_call("acquire");
  const long call = acquisitions.fetch_add(1) + 1;
  if (call <= state_integer(kesp_platform::kNotReadyFile, 0)) {
    return nullptr;
  }
  auto* manager = static_cast<AThermalManager*>(std::calloc(1, sizeof(AThermalManager)));
  return manager;
}

__attribute__((visibility("default"))) void AThermal_releaseManager(AThermalManager* manager) {
  log_call("release");
  std::free(manager);
}

__attribute__((visibility("default"))) int AThermal_getCurrentThermalStatus(
    AThermalManager* manager) {
  log_call("status");
  if (manager == nullptr) {
    return -1;
  }
  const long status = state_integer(kesp_platform::kStatusFile, 0);
  return status >= -1 && status <= 6 ? static_cast<int>(status) : -1;
}

__attribute__((visibility("default"))) int AThermal_registerThermalStatusListener(
    AThermalManager* manager, AThermal_StatusCallback callback, void* /*data*/) {
  log_call("register");
  if (manager == nullptr || callback == nullptr) {
    return EINVAL;
  }
  ++manager->listeners;
  return 0;
}

__attribute__((visibility("default"))) int AThermal_unregisterThermalStatusListener(
    AThermalManager* manager, AThermal_StatusCallback callback, void* /*data*/) {
  log_call("unregister");
  if (manager == nullptr || callback == nullptr || manager->listeners == 0) {
    return EINVAL;
  }
  --manager->listeners;
  return 0;
}

__attribute__((visibility("default"))) float AThermal_getThermalHeadroom(AThermalManager* manager,
                                                                         int forecastSeconds) {
  log_call("headroom");
  char text[kesp_platform::kStateTextMax + 1];
  if (manager == nullptr || forecastSeconds < 0 || forecastSeconds > 60 ||
      state_present(kesp_platform::kNoSkinFile) ||
      !read_state(kesp_platform::kHeadroomFile, text)) {
    return NAN;
  }
  char* end = nullptr;
  const float headroom = std::strtof(text, &end);
  return end == text ? NAN : headroom;
}

__attribute__((visibility("default"))) int AThermal_getThermalHeadroomThresholds(
    AThermalManager* manager, const AThermalHeadroomThreshold** outThresholds, size_t* size) {
  log_call("thresholds");
  if (manager == nullptr || outThresholds == nullptr || size == nullptr ||
      *outThresholds != nullptr) {
    return EINVAL;
  }
  if (state_present(kesp_platform::kNoSkinFile)) {
    return ENOSYS;
  }
  *outThresholds = kThresholds;
  *size = sizeof kThresholds / sizeof kThresholds[0];
  return 0;
}

// NOLINTEND(readability-identifier-naming)

}  // extern "C"
