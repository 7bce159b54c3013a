// SPDX-License-Identifier: Apache-2.0
// The simulated device, in place of the SoC's thermal driver: a directory that holds the two
// procfs entries the library reads, laid out as a device's root would be.
// A process confined to it (device_run.h) sees these files at the
// library's fixed paths.
#ifndef KESP_SIMULATED_DEVICE_SIMULATED_DEVICE_H
#define KESP_SIMULATED_DEVICE_SIMULATED_DEVICE_H

#include <string>

#include "kesp_core/entry_paths.h"

namespace kesp_simulated_device {

// The entries, relative to a root: the library's paths without their "/".
inline constexpr const char* kSensorEntry = kesp::kSensorPath + 1;
inline constexpr const char* kLimitEntry = kesp::kLimitPath + 1;
// The directory an entry stands in, relative to the same root as the
// entry ("proc" for "proc/thermlmt"), or "" for one at the top.
std::string entry_directory(const char* relative);
// What the driver writes before the current limit: four other thresholds.
inline constexpr char kLimitThresholds[] = "115000,110000,105000,95000";
// Present at the top of every simulated device, so that a program which
// rewrites the entries can make sure it is not on a real one.
inline constexpr const char* kDeviceMarker = ".kesp-simulated-device";

// What stands at one entry. An unopenable entry exists but refuses open()
// to every process, root included, as a security policy can refuse an app:
// it is a socket, which open() fails with ENXIO.
struct Entry {
  enum class Kind { file, missing, directory, unopenable };
  Kind kind = Kind::missing;
  std::string content;  // of a file, byte for byte
};

Entry file(std::string content);
Entry missing();
Entry directory();
Entry unopenable();

// What the driver writes: one integer a line for the sensor, and for the
// limit entry four other thresholds before the current limit.
std::string sensor_text(long long temperature);
std::string limit_text(long long limit);

// Whether this process runs on a simulated device: true inside a
// SimulatedDevice that it was confined to, false on a real device or host.
bool on_simulated_device();

// Puts `entry` at root/relative in place of whatever stood there. A file
// appears whole, and an unopenable entry at once: each is made under
// another name and renamed into place, so a concurrent reader sees the old
// entry or the new, never a part of a file or no entry between them.
void place(const std::string& root, const char* relative, const Entry& entry);

// place() in two halves, for a change that must happen at a given moment:
// stage() makes the entry under another name, ahead of time, and returns
// that name ("" for an entry that has none: missing, a directory);
// put_staged() then puts it at root/relative.
std::string stage(const std::string& root, const char* relative, const Entry& entry);
void put_staged(const std::string& root, const char* relative, const Entry& entry,
                const std::string& staged);

// Both readings at once, as the driver would report them.
void place_readings(const std::string& root, long long temperature, long long limit);

// Lays a simulated device out in `root`, an empty directory: the marker, the
// driver's directories, scratch space in /tmp, and the two entries.
void lay_out(const std::string& root, const Entry& sensor, const Entry& limit);

// A fresh root under $KESP_DEVICE_DIR, $TMPDIR or else /dev/shm (or /tmp),
// removed with everything in it when the object goes away.
class SimulatedDevice {
 public:
  SimulatedDevice(const Entry& sensor, const Entry& limit);
  SimulatedDevice(long long temperature, long long limit);
  ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;
  SimulatedDevice(SimulatedDevice&&) = delete;
  SimulatedDevice& operator=(SimulatedDevice&&) = delete;

  const std::string& path() const { return path_; }
  std::string entry_path(const char* relative) const;

 private:
  std::string path_;
};

}  // namespace kesp_simulated_device

#endif  // KESP_SIMULATED_DEVICE_SIMULATED_DEVICE_H
