// SPDX-License-Identifier: Apache-2.0
#include "source_device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "c_reading.h"
#include "fake_platform.h"
#include "kesp_core/sources.h"

namespace kesp_tests {
namespace {

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::trunc) << text;
}

}  // namespace

SourceDevice::SourceDevice() {
  // mkdtemp() writes the name it chose over the X's, so this must be a writable array.
  char name[] = "/tmp/kesp-sources-XXXXXX";
  dir_ = ::mkdtemp(name) != nullptr ? name : "/nonexistent";
  // file() builds on dir_, which therefore has to be set first.
  sensor_ = file("sensor");
  limit_ = file("limit");
  zones_ = file("zones");
  (void)::mkdir(zones_.c_str(), 0700);
}

SourceDevice::~SourceDevice() {
  // A device that was never begun has no state to end.
  if (begun_) {
    kesp::sources_end(&state_);
  }
  const std::string remove = "rm -rf '" + dir_ + "'";
  (void)std::system(remove.c_str());  // NOLINT(cert-env33-c): the test's own directory
}

void SourceDevice::driver(bool present) {
  if (present) {
    write(sensor_, std::to_string(kDriverTemperature) + "\n");
    write(limit_, "90000,85000,80000,75000," + std::to_string(kDriverLimit) + "\n");
  } else {
    (void)::unlink(sensor_.c_str());
    (void)::unlink(limit_.c_str());
  }
}

// Written exactly as given, with no newline added, so a test can set malformed or empty text.
void SourceDevice::sensor(const std::string& text) { write(sensor_, text); }

void SourceDevice::zone(int number, const std::string& type, const std::string& temp) {
  const std::string dir = zones_ + "/thermal_zone" + std::to_string(number);
  // The two files go first, since rmdir() removes only an empty directory.
  if (type.empty()) {
    (void)::unlink((dir + "/type").c_str());
    (void)::unlink((dir + "/temp").c_str());
    (void)::rmdir(dir.c_str());
    return;
  }
  (void)::mkdir(dir.c_str(), 0700);
  // On a zone that already exists the mkdir() above fails harmlessly and both files are
  // overwritten. The type gets its newline here, while the temperature is written as given.
  write(dir + "/type", type + "\n");
  write(dir + "/temp", temp);
}

void SourceDevice::begin(std::uint32_t flags, int api, std::int64_t now_ns, const char* zone_type,
                         std::int32_t zone_limit) {
  // The paths point into this object's strings, which outlive state_; zone_type is the caller's
  // own pointer.
  const kesp::SourcesSetup setup{flags,          sensor_.c_str(), limit_.c_str(),
                                 zones_.c_str(), zone_type,       zone_limit};
  // The clock is set before the state begins, so a call made during the beginning already sees
  // now_ns.
  reading_at(now_ns);
  kesp::sources_begin(&state_, setup, fake_calls(api), now_ns);
  begun_ = true;
}

kesp_reading SourceDevice::read(std::int64_t now_ns, kesp::HeadroomHook hook, void* context) {
  // Puts the fake's clock at this read's time, dropping whatever ask_takes_ns added during an
  // earlier read.
  reading_at(now_ns);
  return kesp::c_source_reading(kesp::sources_read(&state_, now_ns, hook, context));
}

}  // namespace kesp_tests
