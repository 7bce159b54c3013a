// SPDX-License-Identifier: Apache-2.0
// kesp-simulate's side of the simulated platform: its options, the
// stand-in libandroid.so of the level asked for on the program's library
// path, and the platform's state and the thermal zones laid out on the
// device before the program starts (platform_files.h names the files).
#ifndef KESP_SIMULATED_PLATFORM_PLATFORM_DEVICE_H
#define KESP_SIMULATED_PLATFORM_PLATFORM_DEVICE_H

#include <optional>
#include <string>
#include <vector>

#include "device_run.h"

namespace kesp_platform {

// A thermal zone: /sys/class/thermal/thermal_zone<N>/type and temp.
struct Zone {
  std::string type;
  std::string temperature;  // as the zone's temp file holds it, without its line end
};

struct PlatformOptions {
  int api = 0;                          // the stand-in's level; 0: no platform
  std::optional<std::string> headroom;  // a number or "nan", as given
  std::optional<int> status;            // -1 to 6
  std::optional<long> not_ready;        // acquisitions answered NULL
  bool no_skin = false;
  std::string calls_to;   // a host file the call log is copied to after the run
  std::string atrace_to;  // a host file the trace counters are appended to; "": trace off
  std::vector<Zone> zones;
};

// The options' lines for kesp-simulate --help.
extern const char kUsage[];

// Whether `option` is one of the platform's, and whether it takes a value.
bool is_option(const std::string& option);
bool takes_value(const std::string& option);

// Takes one option (with its value, or null for a flag) into `options`;
// returns why it cannot be used, in a line, or "".
std::string take_option(const std::string& option, const char* value, PlatformOptions* options);

// Once all options are taken: why they do not go together, or "".
std::string check(const PlatformOptions& options);

// Before the run: finds the stand-in of options.api beside kesp-simulate
// (`self`, its own path), puts its directory first on LD_LIBRARY_PATH in
// this process's environment, which the program inherits, and adds it to
// `shared`. Returns why not, or "".
std::string prepare(const PlatformOptions& options, const std::string& self,
                    std::vector<std::string>* shared);

// Before the run, with --atrace: empties the host's file (making it where
// there is none) and binds it in at the device's trace marker, so that the
// trace is on and what the program traces reaches the host as it goes.
// Returns why not, or "".
std::string bind_atrace(const PlatformOptions& options,
                        std::vector<kesp_simulated_device::BoundFile>* files);

// Lays the platform's state and the zones out under `root`, the device's
// root as the caller sees it, before anything runs there. Throws what
// the file system's calls throw.
void lay_out(const PlatformOptions& options, const std::string& root);

// Puts the platform's answers in place on a running device, each file
// replaced whole (simulated_device.h's place), as a replay does at a row's
// time; a value not given is left as it is. For a headroom the text is a
// number or "nan", as --platform-headroom takes it.
void place_answer(const std::string& root, const std::optional<std::string>& headroom,
                  const std::optional<int>& status);

// After the run, while `root` still leads to the device: copies the call
// log to options.calls_to (an empty file when nothing called). Returns why
// not, or "".
std::string take_calls(const PlatformOptions& options, const std::string& root);

}  // namespace kesp_platform

#endif  // KESP_SIMULATED_PLATFORM_PLATFORM_DEVICE_H
