// SPDX-License-Identifier: Apache-2.0
// A whole call on entries in a temporary directory, in-process: each text of
// the table scored beside its partner, which entries are opened, read and
// closed and in what order, the exact diagnostics and when they are
// written, the caller's errno, descriptors, a standard error without a
// reader, entries replaced under calling threads, and many threads at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "descriptors.h"
#include "entry_events.h"
#include "entry_files.h"
#include "entry_texts.h"
#include "kesp_core/score.h"

namespace {

using kesp_tests::EntryFiles;
using kesp_tests::open_failure_line;
using Events = std::vector<std::string>;

constexpr int kSentinel = 12345;  // no call the core makes sets errno to this

const std::string kNoSuchFile = open_failure_line("No such file or directory");

// One call as its caller and the driver see it.
struct Call {
  std::int32_t score = 0;
  std::string error_output;
  Events driver_saw;  // the entries' events and the diagnostics' writes, in order
  bool errno_kept = false;
  int descriptors_left_open = 0;
};

Call call_once(const EntryFiles& entries) {
  const kesp_tests::CapturedError error;
  kesp_tests::EntryEvents events({{entries.sensor(), "sensor"}, {entries.limit(), "limit"}},
                                 {{error.path(), "diagnostic"}});
  Call call;
  const int descriptors = kesp_tests::open_descriptor_count();
  errno = kSentinel;
  call.score = kesp::score_from(entries.sensor().c_str(), entries.limit().c_str());
  call.errno_kept = errno == kSentinel;
  call.descriptors_left_open = kesp_tests::open_descriptor_count() - descriptors;
  call.driver_saw = events.take();
  call.error_output = error.text();
  return call;
}

TEST(ScoreFrom, EachTextScoresBesideItsPartnerAndWritesNothing) {
  const EntryFiles entries;
  for (const kesp_tests::EntryText& row : kesp_tests::kEntryTexts) {
    SCOPED_TRACE(row.what);
    const bool sensor = row.fields == kesp_tests::kSensor;
    kesp_tests::put_file(entries.sensor(), sensor ? row.text : kesp_tests::kPartnerSensor);
    kesp_tests::put_file(entries.limit(), sensor ? kesp_tests::kPartnerLimit : row.text);
    const Call call = call_once(entries);
    EXPECT_EQ(call.score, kesp_tests::expected_score(row));
    EXPECT_EQ(call.error_output, "");
    EXPECT_TRUE(call.errno_kept);
    EXPECT_EQ(call.descriptors_left_open, 0);
  }
}

// What stands at an entry, put in place by a test.
using Put = std::function<void(const std::string& path)>;
Put file(const std::string& text) {
  return [text](const std::string& path) { kesp_tests::put_file(path, text); };
}
const Put kMissing = [](const std::string& path) { kesp_tests::remove_entry(path); };
const Put kDirectory = [](const std::string& path) { kesp_tests::put_directory(path); };
const Put kSocket = [](const std::string& path) { kesp_tests::put_socket(path); };
const Put kFifo = [](const std::string& path) { kesp_tests::put_fifo(path); };

TEST(ScoreFrom, EntriesAreReadInOrderAndEachOpenFailureIsReportedAtOnce) {
  const Events sensor_read = {"open sensor", "read sensor", "close sensor"};
  const Events limit_read = {"open limit", "read limit", "close limit"};
  Events both_read = sensor_read;
  both_read.insert(both_read.end(), limit_read.begin(), limit_read.end());
  Events missing_then_limit = {"write diagnostic"};
  missing_then_limit.insert(missing_then_limit.end(), limit_read.begin(), limit_read.end());
  Events sensor_then_missing = sensor_read;
  sensor_then_missing.emplace_back("write diagnostic");
  const std::string sensor_text = kesp_tests::kPartnerSensor;
  const std::string limit_text = kesp_tests::kPartnerLimit;
  const struct {
    const char* what;
    Put sensor;
    Put limit;
    int score;
    std::string error_output;
    Events driver_saw;
  } cases[] = {
      {"both entries present", file(sensor_text), file(limit_text), 5, "", both_read},
      {"sensor missing: its line first, then the limit is opened, read and closed", kMissing,
       file(limit_text), 0, kNoSuchFile, missing_then_limit},
      {"limit missing", file(sensor_text), kMissing, 0, kNoSuchFile, sensor_then_missing},
      {"both missing", kMissing, kMissing, 0, kNoSuchFile + kNoSuchFile, {"write diagnostic"}},
      {"negative temperature: nothing written", file("-1\n"), file(limit_text), 0, "", both_read},
      // A directory opens for reading but holds no reading, so it is a
      // reading that did not parse, not an entry that failed to open.
      {"sensor is a directory", kDirectory, file(limit_text), 0, "", limit_read},
      {"limit is a directory", file(sensor_text), kDirectory, 0, "", sensor_read},
      // The diagnostic carries the system's reason.
      {"sensor unopenable (a socket)", kSocket, file(limit_text), 0,
       open_failure_line("No such device or address"), missing_then_limit},
      // A FIFO opens at once and reads as empty: no reading, no diagnostic,
      // and above all no wait for a writer.
      {"sensor a FIFO without a writer", kFifo, file(limit_text), 0, "", limit_read},
      {"limit a FIFO without a writer", file(sensor_text), kFifo, 0, "", sensor_read},
  };
  const kesp_tests::Deadline deadline(10);  // a call that waits fails the test
  const EntryFiles entries;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.sensor(entries.sensor());
    c.limit(entries.limit());
    const Call call = call_once(entries);
    EXPECT_EQ(call.score, c.score);
    EXPECT_EQ(call.error_output, c.error_output);
    EXPECT_EQ(call.driver_saw, c.driver_saw);
    EXPECT_EQ(call.descriptors_left_open, 0);
    EXPECT_TRUE(call.errno_kept) << "errno changed";
  }
}

TEST(ScoreFrom, TheDiagnosticCarriesTheSystemsReason) {
  // The sensor's directory is a file, so opening the sensor fails with
  // ENOTDIR rather than ENOENT.
  const EntryFiles entries;
  kesp_tests::put_file(entries.sensor(), "not a directory\n");
  kesp_tests::put_file(entries.limit(), kesp_tests::kPartnerLimit);
  const kesp_tests::CapturedError error;
  errno = kSentinel;
  const std::string below_a_file = entries.sensor() + "/sensor";
  EXPECT_EQ(kesp::score_from(below_a_file.c_str(), entries.limit().c_str()), 0);
  EXPECT_EQ(errno, kSentinel);
  EXPECT_EQ(error.text(), open_failure_line("Not a directory"));
}

// Standard error as a pipe whose reader has gone: the diagnostic's write
// fails with EPIPE, and raises SIGPIPE, which by default ends the process.
// Returns the score, whether SIGPIPE is pending afterwards, and whether the
// thread's signal mask came back as it was.
std::string call_with_a_broken_standard_error(const EntryFiles& entries,
                                              bool pipe_signal_pending_before) {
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
  sigset_t mask_on_entry;
  (void)::pthread_sigmask(SIG_SETMASK, nullptr, &mask_on_entry);
  if (pipe_signal_pending_before) {
    (void)::pthread_sigmask(SIG_BLOCK, &pipe_only, nullptr);
    (void)::raise(SIGPIPE);
  }
  sigset_t mask_before;
  (void)::pthread_sigmask(SIG_SETMASK, nullptr, &mask_before);
  const std::int32_t score = kesp::score_from(entries.sensor().c_str(), entries.limit().c_str());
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
  (void)::pthread_sigmask(SIG_SETMASK, &mask_on_entry, nullptr);
  return std::to_string(score) + (still_pending ? " pending" : " not pending") +
         (::sigismember(&mask_before, SIGPIPE) == ::sigismember(&mask_after, SIGPIPE)
              ? " mask kept"
              : " mask changed");
}

TEST(ScoreFrom, AStandardErrorWithoutAReaderNeverEndsTheCaller) {
  const EntryFiles entries;  // the sensor missing
  kesp_tests::put_file(entries.limit(), kesp_tests::kPartnerLimit);
  // The SIGPIPE that the diagnostic raised is taken back; one that was
  // pending before the call is the caller's, and stays.
  EXPECT_EQ(call_with_a_broken_standard_error(entries, false), "0 not pending mask kept");
  EXPECT_EQ(call_with_a_broken_standard_error(entries, true), "0 pending mask kept");
}

TEST(ScoreFrom, NoDescriptorsLeftGivesTheDiagnosticsAndTheNextCallScoresAgain) {
  const EntryFiles entries;
  kesp_tests::put_file(entries.sensor(), kesp_tests::kPartnerSensor);
  kesp_tests::put_file(entries.limit(), kesp_tests::kPartnerLimit);
  const kesp_tests::CapturedError error;
  const int descriptors = kesp_tests::open_descriptor_count();
  // Every descriptor below the limit is taken: the next open must fail.
  kesp_tests::NoDescriptorsLeft none;
  ASSERT_TRUE(none.ok());
  const std::int32_t starved = kesp::score_from(entries.sensor().c_str(), entries.limit().c_str());
  ASSERT_TRUE(none.restore());
  EXPECT_EQ(starved, 0);
  EXPECT_EQ(kesp_tests::open_descriptor_count(), descriptors);
  const std::string too_many = open_failure_line("Too many open files");
  EXPECT_EQ(error.text(), too_many + too_many);
  EXPECT_EQ(kesp::score_from(entries.sensor().c_str(), entries.limit().c_str()), 5);
}

// Entries swapped by rename and removed while threads call: each result must
// be the score of readings the entries held together at some moment, or 0.
TEST(ScoreFrom, EntriesReplacedAndRemovedUnderConcurrentCalls) {
  constexpr int kCallers = 8;
  constexpr int kCallsPerCaller = 3000;
  const long long temperatures[] = {45000, 83000};
  const long long limits[] = {55000, 85000};
  // Every pairing, since the two entries change one after the other.
  const std::set<int> possible = {5, 9, -2, 1, 0};

  const EntryFiles entries;
  const auto put_readings = [&entries](long long temperature, long long limit) {
    kesp_tests::put_file(entries.sensor(), std::to_string(temperature) + "\n");
    kesp_tests::put_file(entries.limit(),
                         "115000,110000,105000,95000," + std::to_string(limit) + "\n");
  };
  put_readings(temperatures[0], limits[0]);
  const kesp_tests::CapturedError error;
  const int descriptors = kesp_tests::open_descriptor_count();
  std::atomic<bool> done{false};
  std::thread driver([&] {
    for (std::size_t step = 0; !done.load(); ++step) {
      put_readings(temperatures[step % 2], limits[(step / 2) % 2]);
      if (step % 5 == 0) {
        kesp_tests::remove_entry(step % 10 == 0 ? entries.sensor() : entries.limit());
      }
    }
  });
  std::vector<std::vector<int>> scores(kCallers);
  std::vector<std::thread> callers;
  callers.reserve(kCallers);
  for (auto& mine : scores) {
    callers.emplace_back([&mine, &entries] {
      for (int i = 0; i < kCallsPerCaller; ++i) {
        mine.push_back(kesp::score_from(entries.sensor().c_str(), entries.limit().c_str()));
      }
    });
  }
  for (std::thread& caller : callers) {
    caller.join();
  }
  done.store(true);
  driver.join();

  EXPECT_EQ(kesp_tests::open_descriptor_count(), descriptors);
  std::set<int> seen;
  for (const auto& mine : scores) {
    for (const int score : mine) {
      seen.insert(score);
      EXPECT_EQ(possible.count(score), 1U) << "score " << score << " of no state the entries held";
    }
  }
  EXPECT_GE(seen.size(), 3U) << "the entries hardly changed under the calls";
  // The only diagnostic is the one for an entry that was missing.
  const std::string output = error.text();
  for (std::size_t at = 0; at < output.size();) {
    const std::size_t end = output.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "a diagnostic cut short";
    ASSERT_EQ(output.substr(at, end + 1 - at), kNoSuchFile);
    at = end + 1;
  }
}

TEST(ScoreFrom, ThreadsCallingAtOnceAllGetTheScore) {
  constexpr int kThreads = 16;
  constexpr int kCallsPerThread = 500;
  const EntryFiles entries;
  kesp_tests::put_file(entries.sensor(), "77000\n");  // headroom 8000: score 4
  kesp_tests::put_file(entries.limit(), "115000,110000,105000,95000,85000\n");
  const kesp_tests::CapturedError error;
  const int descriptors = kesp_tests::open_descriptor_count();
  std::atomic<int> wrong{0};
  std::atomic<int> start{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      start.fetch_add(1);
      while (start.load() < kThreads) {
      }
      for (int i = 0; i < kCallsPerThread; ++i) {
        if (kesp::score_from(entries.sensor().c_str(), entries.limit().c_str()) != 4) {
          wrong.fetch_add(1);
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong.load(), 0) << "wrong scores of " << kThreads * kCallsPerThread << " calls";
  EXPECT_EQ(kesp_tests::open_descriptor_count(), descriptors);
  EXPECT_EQ(error.text(), "");
}

}  // namespace
