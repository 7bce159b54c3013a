// SPDX-License-Identifier: Apache-2.0
// A device for the sources' tests: a core state on a fake platform of some
// API level, with driver entries and thermal zones in a temporary
// directory, read at the times a test gives.
#ifndef KESP_TESTS_SOURCE_DEVICE_H
#define KESP_TESTS_SOURCE_DEVICE_H

#include <cstdint>
#include <string>

#include "c_reading.h"
#include "kesp_core/sources.h"
#include "kesp_read.h"

namespace kesp_tests {

class SourceDevice {
 public:
  SourceDevice();
  ~SourceDevice();
  SourceDevice(const SourceDevice&) = delete;
  SourceDevice& operator=(const SourceDevice&) = delete;

  // The driver's entries as a working driver writes them, or gone.
  void driver(bool present);
  // The sensor's text alone.
  void sensor(const std::string& text);
  // Zone N with this type and temperature text; an empty type removes it.
  void zone(int number, const std::string& type, const std::string& temp);

  // Begins the state at `now_ns` on the calls of `api` (fake_calls()).
  void begin(std::uint32_t flags, int api, std::int64_t now_ns, const char* zone_type = nullptr,
             std::int32_t zone_limit = 0);
  kesp_reading read(std::int64_t now_ns, kesp::HeadroomHook hook = nullptr,
                    void* context = nullptr);
  kesp::SourcesState& state() { return state_; }

 private:
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
  std::string sensor_;
  std::string limit_;
  std::string zones_;
  kesp::SourcesState state_{};
  bool begun_ = false;
};

// The driver's entries' readings that driver(true) writes.
inline constexpr std::int32_t kDriverTemperature = 45000;
inline constexpr std::int32_t kDriverLimit = 55000;

}  // namespace kesp_tests

#endif  // KESP_TESTS_SOURCE_DEVICE_H
