// What the driver sees of a call, and what the caller sees when an entry is
// missing or unusable: which entries are opened, read and closed and in what
// order, the exact diagnostics, the result, no descriptor left behind and
// the caller's errno as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <string>
#include <vector>

#include "driver_events.h"
#include "kesp.h"
#include "score_call.h"
#include "simulated_device.h"

namespace {

using kesp_simulated_device::directory;
using kesp_simulated_device::Entry;
using kesp_simulated_device::file;
using kesp_simulated_device::missing;
using kesp_simulated_device::SimulatedDevice;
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

const std::string kSensor = kesp_simulated_device::sensor_text(45000);
const std::string kLimit = kesp_simulated_device::limit_text(55000);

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
    const SimulatedDevice device(c.sensor, c.limit);
    kesp_simulated_device::DriverEvents events(device);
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
  const SimulatedDevice device(missing(), file(kLimit));
  kesp_simulated_device::place(device.path(), "proc/qeltz", missing());
  kesp_simulated_device::place(device.path(), "proc/qeltz", file("not a directory\n"));
  const kesp_tests::ScoreCall call = kesp_tests::call_once(device);
  ASSERT_TRUE(call.ran) << call.problem;
  EXPECT_EQ(call.score, 0);
  EXPECT_EQ(call.error_output, open_failure_line("Not a directory"));
  EXPECT_EQ(call.descriptors_left_open, 0);
  EXPECT_TRUE(call.errno_kept) << "errno changed";
}

// Standard error as a pipe whose reader has gone: the diagnostic's write
// fails with EPIPE, and raises SIGPIPE, which by default ends the process.
// Returns the score, whether SIGPIPE is pending afterwards, and whether the
// thread's signal mask came back as it was.
std::string call_with_a_broken_standard_error(bool pipe_signal_pending_before) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return "no pipe";
  }
  (void)::close(ends[0]);
  const int saved_error = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  (void)::dup2(ends[1], STDERR_FILENO);
  (void)::close(ends[1]);
  sigset_t pipe_only;
  (void)::sigemptyset(&pipe_only);
  (void)::sigaddset(&pipe_only, SIGPIPE);
  if (pipe_signal_pending_before) {
    (void)::pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
    (void)::raise(SIGPIPE);
  }
  sigset_t mask_before;
  (void)::pthread_sigmask(SIG_SETMASK, nullptr, &mask_before);
  const int score = kesp_score();
  sigset_t mask_after;
  sigset_t pending;
  (void)::pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
  (void)::sigpending(&pending);
  (void)::dup2(saved_error, STDERR_FILENO);
  (void)::close(saved_error);
  const bool still_pending = ::sigismember(&pending, SIGPIPE) == 1;
  if (still_pending) {
    const timespec no_wait{};
    (void)::sigtimedwait(&pipe_only, nullptr, &no_wait);
  }
  (void)::pthread_sigmask(SIG_UNBLOCK, &pipe_only, nullptr);
  return std::to_string(score) + (still_pending ? " pending" : " not pending") +
         (::sigismember(&mask_before, SIGPIPE) == ::sigismember(&mask_after, SIGPIPE)
              ? " mask kept"
              : " mask changed");
}

TEST(CallPaths, AStandardErrorWithoutAReaderNeverEndsTheCaller) {
  const SimulatedDevice device(missing(), file(kLimit));
  const kesp_simulated_device::DeviceRun run =
      kesp_simulated_device::run_on_device(device.path(), [] {
        return call_with_a_broken_standard_error(false) + "; " +
               call_with_a_broken_standard_error(true);
      });
  ASSERT_EQ(kesp_tests::run_failure(run), "");
  // The SIGPIPE that the diagnostic raised is taken back; one that was
  // pending before the call is the caller's, and stays.
  EXPECT_EQ(run.output, "0 not pending mask kept; 0 pending mask kept");
}

}  // namespace
