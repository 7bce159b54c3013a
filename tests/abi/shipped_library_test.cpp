// SPDX-License-Identifier: Apache-2.0
// The libkesp.so that ships, on the simulated device at the driver's fixed
// paths: a few rows of each kind of the core's tables (texts, bands,
// entries that cannot be opened, FIFOs that would block a reader that
// waits), to show that the shipped library reads
// where the driver writes and gives what the core's tests hold it to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "device_run.h"
#include "entry_events.h"
#include "entry_texts.h"
#include "kesp.h"
#include "kesp_core/entry_paths.h"
#include "kesp_core/score_bands.h"
#include "score_call.h"
#include "simulated_device.h"

namespace {

using kesp_simulated_device::file;
using kesp_simulated_device::kLimitEntry;
using kesp_simulated_device::kSensorEntry;
using kesp_simulated_device::missing;
using kesp_simulated_device::SimulatedDevice;
using kesp_tests::open_failure_line;
using Events = std::vector<std::string>;

TEST(ShippedLibrary, TextsScoreAsTheCoreReadsThem) {
  int rows = 0;
  for (const kesp_tests::EntryText& row : kesp_tests::kEntryTexts) {
    if (!row.on_device) {
      continue;
    }
    SCOPED_TRACE(row.what);
    const bool sensor = row.fields == kesp_tests::kSensor;
    kesp_tests::expect_quiet_score(sensor ? row.text : kesp_tests::kPartnerSensor,
                                   sensor ? kesp_tests::kPartnerLimit : row.text,
                                   kesp_tests::expected_score(row));
    ++rows;
  }
  EXPECT_GT(rows, 0);
}

TEST(ShippedLibrary, BandEdgesScoreAsTheTableSays) {
  // Both edges of the bands around 0 and the top band's lowest: where the
  // truncation toward zero and the upper clamp show.
  struct Readings {
    long long temperature;
    long long limit;
  };
  std::vector<Readings> cases;
  for (const kesp::ScoreBand& band : kesp::kScoreBands) {
    if (band.score >= -1 && band.score <= 1) {
      for (const long long headroom : {band.lowest, band.highest}) {
        cases.push_back({85000 - headroom, 85000});
      }
    }
  }
  cases.push_back({0, std::end(kesp::kScoreBands)[-1].lowest});
  const SimulatedDevice device(0, 0);
  // One confined process runs every case, rewriting the entries between
  // calls as the driver would.
  const kesp_simulated_device::DeviceRun run =
      kesp_simulated_device::run_on_device(device.path(), [&cases] {
        std::ostringstream scores;
        for (const Readings& reading : cases) {
          kesp_simulated_device::place_readings(kesp_simulated_device::kDeviceRoot,
                                                reading.temperature, reading.limit);
          scores << kesp_score() << ' ';
        }
        return scores.str();
      });
  ASSERT_EQ(kesp_tests::run_failure(run), "");
  EXPECT_EQ(run.error_output, "");
  std::istringstream scores(run.output);
  for (const Readings& reading : cases) {
    int score = 0;
    ASSERT_TRUE(scores >> score) << "too few scores in: " << run.output;
    const long long headroom = reading.limit - reading.temperature;
    EXPECT_EQ(score, kesp_tests::band_score(headroom)) << "headroom " << headroom;
  }
}

TEST(ShippedLibrary, EntriesThatCannotBeOpenedAreReportedOnceEach) {
  const std::string no_such_file = open_failure_line("No such file or directory");
  const std::string sensor = kesp_tests::kPartnerSensor;
  const std::string limit = kesp_tests::kPartnerLimit;
  const struct {
    const char* what;
    kesp_simulated_device::Entry sensor;
    kesp_simulated_device::Entry limit;
    int score;
    std::string error_output;
    Events driver_saw;
  } cases[] = {
      {"both entries present",
       file(sensor),
       file(limit),
       5,
       "",
       {"open sensor", "read sensor", "close sensor", "open limit", "read limit", "close limit"}},
      {"sensor missing: the limit is still opened, read and closed",
       missing(),
       file(limit),
       0,
       no_such_file,
       {"open limit", "read limit", "close limit"}},
      {"limit missing",
       file(sensor),
       missing(),
       0,
       no_such_file,
       {"open sensor", "read sensor", "close sensor"}},
      {"both missing", missing(), missing(), 0, no_such_file + no_such_file, {}},
      {"sensor unopenable",
       kesp_simulated_device::unopenable(),
       file(limit),
       0,
       open_failure_line("No such device or address"),
       {"open limit", "read limit", "close limit"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SimulatedDevice device(c.sensor, c.limit);
    kesp_tests::EntryEvents events(
        {{device.entry_path(kSensorEntry), "sensor"}, {device.entry_path(kLimitEntry), "limit"}});
    const kesp_tests::ScoreCall call = kesp_tests::call_once(device);
    ASSERT_TRUE(call.ran) << call.problem;
    EXPECT_EQ(call.score, c.score);
    EXPECT_EQ(call.error_output, c.error_output);
    EXPECT_EQ(events.take(), c.driver_saw);
    EXPECT_EQ(call.descriptors_left_open, 0);
    EXPECT_TRUE(call.errno_kept) << "errno changed";
  }
}

// A FIFO at either entry, without a writer and with one that has written
// nothing: the call returns at once, 0 without a diagnostic, as for any
// entry without a reading; a call that waited would end the device's
// process with SIGALRM.
TEST(ShippedLibrary, AFifoAtEitherEntryNeverMakesTheCallWait) {
  const SimulatedDevice device(45000, 55000);
  const kesp_simulated_device::DeviceRun run =
      kesp_simulated_device::run_on_device(device.path(), [] {
        std::ostringstream scores;
        (void)::alarm(10);
        for (const char* path : {kesp::kSensorPath, kesp::kLimitPath}) {
          kesp_simulated_device::place_readings(kesp_simulated_device::kDeviceRoot, 45000, 55000);
          if (::unlink(path) != 0 || ::mkfifo(path, 0644) != 0) {
            throw std::runtime_error(std::string("making a FIFO of ") + path);
          }
          scores << kesp_score() << ' ';
          // Read and write: Linux opens a FIFO so at once.
          const int writer = ::open(path, O_RDWR | O_CLOEXEC);
          scores << (writer >= 0 ? std::to_string(kesp_score()) : "no-writer") << ' ';
          (void)::close(writer);
        }
        kesp_simulated_device::place_readings(kesp_simulated_device::kDeviceRoot, 45000, 55000);
        scores << kesp_score();
        return scores.str();
      });
  ASSERT_EQ(kesp_tests::run_failure(run), "");
  EXPECT_EQ(run.error_output, "");
  EXPECT_EQ(run.output, "0 0 0 0 5") << "sensor (no writer, silent writer), limit (the same), "
                                        "then both files again";
}

}  // namespace
