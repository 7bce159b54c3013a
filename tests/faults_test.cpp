// Faults a long-running host meets: no descriptors left, entries replaced
// and removed under many calling threads, and entries far larger than a line.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "descriptors.h"
#include "device_run.h"
#include "kesp.h"
#include "score_call.h"
#include "simulated_device.h"

namespace {

using kesp_simulated_device::file;
using kesp_simulated_device::kDeviceRoot;
using kesp_simulated_device::kLimitEntry;
using kesp_simulated_device::kSensorEntry;
using kesp_simulated_device::SimulatedDevice;

TEST(Faults, NoDescriptorsLeftGivesTheDiagnosticsAndTheNextCallScoresAgain) {
  const SimulatedDevice device(45000, 55000);  // score 5
  const kesp_simulated_device::DeviceRun run =
      kesp_simulated_device::run_on_device(device.path(), [] {
        rlimit saved{};
        (void)::getrlimit(RLIMIT_NOFILE, &saved);
        const int open = kesp_simulated_device::open_descriptor_count();
        // Every descriptor below the limit is taken: the next open must fail.
        rlimit exhausted = saved;
        exhausted.rlim_cur = static_cast<rlim_t>(kesp_simulated_device::lowest_free_descriptor());
        (void)::setrlimit(RLIMIT_NOFILE, &exhausted);
        const std::int32_t starved = kesp_score();
        (void)::setrlimit(RLIMIT_NOFILE, &saved);
        const int left_open = kesp_simulated_device::open_descriptor_count() - open;
        const std::int32_t recovered = kesp_score();
        return std::to_string(starved) + " " + std::to_string(left_open) + " " +
               std::to_string(recovered);
      });
  ASSERT_EQ(kesp_tests::run_failure(run), "");
  EXPECT_EQ(run.output, "0 0 5") << "starved score, descriptors left open, score after";
  const std::string too_many = kesp_tests::open_failure_line("Too many open files");
  EXPECT_EQ(run.error_output, too_many + too_many);
}

// Entries swapped by rename and removed while threads call: each result must
// be the score of readings the entries held together at some moment, or 0.
TEST(Faults, EntriesReplacedAndRemovedUnderConcurrentCalls) {
  constexpr int kCallers = 8;
  constexpr int kCallsPerCaller = 3000;
  const std::vector<long long> temperatures = {45000, 83000};
  const std::vector<long long> limits = {55000, 85000};
  // Every pairing, since the two entries change one after the other.
  const std::set<int> possible = {5, 9, -2, 1, 0};

  const SimulatedDevice device(temperatures[0], limits[0]);
  const kesp_simulated_device::DeviceRun run =
      kesp_simulated_device::run_on_device(device.path(), [&temperatures, &limits] {
        const int before = kesp_simulated_device::open_descriptor_count();
        std::atomic<bool> done{false};
        std::thread driver([&] {
          for (std::size_t step = 0; !done.load(); ++step) {
            const long long temperature = temperatures[step % 2];
            const long long limit = limits[(step / 2) % 2];
            kesp_simulated_device::place(kDeviceRoot, kSensorEntry,
                                         file(kesp_simulated_device::sensor_text(temperature)));
            kesp_simulated_device::place(kDeviceRoot, kLimitEntry,
                                         file(kesp_simulated_device::limit_text(limit)));
            if (step % 5 == 0) {
              kesp_simulated_device::place(kDeviceRoot, step % 10 == 0 ? kSensorEntry : kLimitEntry,
                                           kesp_simulated_device::missing());
            }
          }
        });
        std::vector<std::vector<int>> scores(kCallers);
        std::vector<std::thread> callers;
        callers.reserve(kCallers);
        for (auto& mine : scores) {
          callers.emplace_back([&mine] {
            for (int i = 0; i < kCallsPerCaller; ++i) {
              mine.push_back(kesp_score());
            }
          });
        }
        for (std::thread& caller : callers) {
          caller.join();
        }
        done.store(true);
        driver.join();
        std::ostringstream out;
        out << kesp_simulated_device::open_descriptor_count() - before;
        for (const auto& mine : scores) {
          for (const int score : mine) {
            out << ' ' << score;
          }
        }
        return out.str();
      });
  ASSERT_EQ(kesp_tests::run_failure(run), "");

  std::istringstream out(run.output);
  int left_open = -1;
  out >> left_open;
  EXPECT_EQ(left_open, 0);
  std::set<int> seen;
  int calls = 0;
  for (int score = 0; out >> score; ++calls) {
    seen.insert(score);
    EXPECT_EQ(possible.count(score), 1U) << "score " << score << " of no state the entries held";
  }
  EXPECT_EQ(calls, kCallers * kCallsPerCaller);
  EXPECT_GE(seen.size(), 3U) << "the entries hardly changed under the calls";
  // The only diagnostic is the one for an entry that was missing.
  std::istringstream lines(run.error_output);
  for (std::string line; std::getline(lines, line);) {
    ASSERT_EQ(line + "\n", kesp_tests::open_failure_line("No such file or directory"));
  }
}

TEST(Faults, EntriesOfAMegabyteOrMore) {
  const std::string megabyte(1 << 20, ' ');
  const struct {
    const char* what;
    std::string sensor;
    std::string limit;
    int score;
  } cases[] = {
      {"a megabyte after the sensor reading", "45000\n" + megabyte + "99", "0,0,0,0,55000\n", 5},
      {"a megabyte of white space before the sensor reading", megabyte + "45000\n",
       "0,0,0,0,55000\n", 5},
      {"a megabyte of white space before each limit field", "45000\n",
       megabyte + "1," + megabyte + "2,3,4," + megabyte + "55000\n", 5},
      {"a megabyte-long number", std::string(1 << 20, '7'), "0,0,0,0,55000\n", 0},
      {"a megabyte of digits in a skipped field", "45000\n",
       std::string(1 << 20, '9') + ",2,3,4,55000\n", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kesp_tests::expect_quiet_score(c.sensor, c.limit, c.score);
  }
}

}  // namespace
