// SPDX-License-Identifier: Apache-2.0
// Writes the sources' order as test vectors: for each state of the driver's
// entries and of the platform (its API level, status and headroom), the
// source and the score that a state with the default sources gives at its
// first read, as kesp_available() asks it, from the core's own functions on
// a fake platform. Each state is written as the fields of a recording's row
// (docs/recording-format.md) that a probe on that device would record, for
// ports of the order (the Unity Editor's KespRecording.SourcesReadingOfRow)
// to check themselves against.
// Usage: kesp_available_vectors OUT.csv
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>

#include "c_reading.h"
#include "fake_platform.h"
#include "kesp_core/sources.h"
#include "kesp_read.h"

namespace {

// A driver's entry: its text, or missing (empty `csv`), or unopenable.
struct EntryState {
  const char* text;  // nullptr: missing; "" with `unopenable`: a socket
  bool unopenable;
  const char* csv;  // the recording's field for it
};

struct DriverState {
  EntryState sensor;
  EntryState limit;
};

struct PlatformState {
  int api;  // 0: no libandroid.so
  int status;
  float headroom;
};

constexpr EntryState kMissing{nullptr, false, ""};

const DriverState kDrivers[] = {
    {{"45000\n", false, "45000"}, {"90000,85000,80000,75000,55000\n", false, "55000"}},
    {kMissing, {"90000,85000,80000,75000,55000\n", false, "55000"}},
    {{"45000\n", false, "45000"}, kMissing},
    {{"", true, "unopenable"}, {"90000,85000,80000,75000,55000\n", false, "55000"}},
    {{"hot", false, "\"hot\""}, kMissing},
    {{"-5\n", false, "-5"}, {"90000,85000,80000,75000,55000\n", false, "55000"}},
    {kMissing, kMissing},
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

const PlatformState kPlatforms[] = {
    {0, 0, kNaN},   {29, 2, kNaN}, {30, -1, kNaN}, {30, 0, kNaN},  {30, 2, kNaN},
    {30, 6, kNaN},  {31, 0, 0.5F}, {31, 0, 0.0F},  {31, 2, 1.25F}, {31, 0, 10.0F},
    {31, 0, 11.0F}, {31, 3, kNaN}, {31, -1, kNaN},
};

void put_entry(const std::string& path, const EntryState& entry) {
  (void)::unlink(path.c_str());
  if (entry.unopenable) {
    // A socket: open() refuses it with ENXIO, root included.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (void)std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    (void)::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    (void)::close(fd);
  } else if (entry.text != nullptr) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << entry.text;
  }
}

// What a probe on that platform records of it: the headroom where it
// gave one, the status from API 30 on.
std::string platform_fields(const PlatformState& platform) {
  std::string fields = ",";
  if (platform.api >= 31 && !std::isnan(platform.headroom)) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%g", static_cast<double>(platform.headroom));
    fields = std::string(text) + ",";
  }
  if (platform.api >= 30) {
    fields += std::to_string(platform.status);
  }
  return fields;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "usage: " << argv[0]
              << " OUT.csv\nWrites the sources' order as test vectors to OUT.csv.\n";
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << "usage: " << argv[0] << " OUT.csv\n";
    return 2;
  }
  char name[] = "/tmp/kesp-available-XXXXXX";
  if (::mkdtemp(name) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string directory = name;
  const std::string sensor = directory + "/sensor";
  const std::string limit = directory + "/limit";
  std::ofstream out(argv[1], std::ios::binary);
  out << "# kesp sources' order test vectors, written by kesp_available_vectors. One line\n"
         "# per state of the driver's entries and of the platform, as the fields of a\n"
         "# recording's row that a probe on that device records (temperature and limit as\n"
         "# the CSV writes entries; the platform's headroom where it gave one, its status\n"
         "# from API 30 on), and the source (kesp_source) and score that a state with the\n"
         "# default sources gives at its first read, as kesp_available() asks. A port\n"
         "# matches when every line's source and score are equal.\n"
         "temperature,limit,platform_headroom,platform_status,source,score\n";
  for (const DriverState& driver : kDrivers) {
    for (const PlatformState& platform : kPlatforms) {
      put_entry(sensor, driver.sensor);
      put_entry(limit, driver.limit);
      kesp_tests::FakePlatform& fake = kesp_tests::fake();
      fake = kesp_tests::FakePlatform{};
      fake.api = platform.api;
      fake.status = platform.status;
      fake.headroom = platform.headroom;
      const kesp::SourcesSetup setup{kesp::kSourceDriver | kesp::kSourcePlatform,
                                     sensor.c_str(),
                                     limit.c_str(),
                                     "",
                                     nullptr,
                                     0};
      kesp::SourcesState state{};
      const std::int64_t now = 1000000000;
      kesp_tests::reading_at(now);
      kesp::sources_begin(&state, setup, kesp_tests::fake_calls(platform.api), now);
      const kesp_reading reading =
          kesp::c_source_reading(kesp::sources_read(&state, now, nullptr, nullptr));
      kesp::sources_end(&state);
      const bool answered = reading.status == KESP_STATUS_READING;
      out << driver.sensor.csv << ',' << driver.limit.csv << ',' << platform_fields(platform) << ','
          << (answered ? reading.source : KESP_SOURCE_NONE) << ',' << (answered ? reading.score : 0)
          << '\n';
    }
  }
  (void)::unlink(sensor.c_str());
  (void)::unlink(limit.c_str());
  (void)::rmdir(directory.c_str());
  return out ? 0 : 1;
}
