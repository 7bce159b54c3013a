// What the driver sees of a call, and what the caller sees when an entry is
// missing or unusable: which entries are opened, read and closed and in what
// order, the exact diagnostics, the result, no descriptor left behind and
// the caller's errno as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_root.h"
#include "driver_events.h"
#include "score_call.h"

namespace {

using kesp_standin::DeviceRoot;
using kesp_standin::directory;
using kesp_standin::Entry;
using kesp_standin::file;
using kesp_standin::missing;
using kesp_tests::open_failure_line;
using Events = std::vector<std::string>;

const Events kSensorRead = {"open sensor", "read sensor", "close sensor"};
const Events kLimitRead = {"open limit", "read limit", "close limit"};
const Events kBothRead = {"open sensor", "read sensor", "close sensor",
                          "open limit",  "read limit",  "close limit"};
const std::string kNoSuchFile = open_failure_line("No such file or directory");

struct FailureCase {
  const char* what;
  Entry sensor;
  Entry limit;
  int score;
  std::string error_output;
  Events driver_saw;
};

const std::string kSensor = kesp_standin::sensor_text(45000);
const std::string kLimit = kesp_standin::limit_text(55000);

TEST(CallPaths, EntriesAreReadInOrderAndFailuresAreReportedOncePerEntry) {
  const FailureCase cases[] = {
      {"both entries present", file(kSensor), file(kLimit), 5, "", kBothRead},
      {"sensor missing: the limit is still opened, read and closed", missing(), file(kLimit), 0,
       kNoSuchFile, kLimitRead},
      {"limit missing", file(kSensor), missing(), 0, kNoSuchFile, kSensorRead},
      {"both missing", missing(), missing(), 0, kNoSuchFile + kNoSuchFile, {}},
      {"negative temperature: nothing written", file("-1\n"), file(kLimit), 0, "", kBothRead},
      // A directory opens for reading but holds no reading, so it is a
      // reading that did not parse, not an entry that failed to open.
      {"sensor is a directory", directory(), file(kLimit), 0, "", kLimitRead},
      {"limit is a directory", file(kSensor), directory(), 0, "", kSensorRead},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DeviceRoot device(c.sensor, c.limit);
    kesp_standin::DriverEvents events(device);
    const kesp_tests::ScoreCall call = kesp_tests::call_once(device);
    ASSERT_TRUE(call.ran) << call.problem;
    EXPECT_EQ(call.score, c.score);
    EXPECT_EQ(call.error_output, c.error_output);
    EXPECT_EQ(events.take(), c.driver_saw);
    EXPECT_EQ(call.descriptors_left_open, 0);
    EXPECT_TRUE(call.errno_kept) << "errno changed";
  }
}

TEST(CallPaths, TheDiagnosticCarriesTheSystemsReason) {
  // The sensor's directory is a file, so opening the sensor fails with
  // ENOTDIR rather than ENOENT.
  const DeviceRoot device(missing(), file(kLimit));
  kesp_standin::place(device.path(), "proc/qeltz", missing());
  kesp_standin::place(device.path(), "proc/qeltz", file("not a directory\n"));
  const kesp_tests::ScoreCall call = kesp_tests::call_once(device);
  ASSERT_TRUE(call.ran) << call.problem;
  EXPECT_EQ(call.score, 0);
  EXPECT_EQ(call.error_output, open_failure_line("Not a directory"));
  EXPECT_EQ(call.descriptors_left_open, 0);
  EXPECT_TRUE(call.errno_kept) << "errno changed";
}

}  // namespace
