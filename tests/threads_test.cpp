// Many threads calling at once each get the score of the readings, and the
// calls leave no descriptor behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "descriptors.h"
#include "device_run.h"
#include "kesp.h"
#include "score_call.h"
#include "simulated_device.h"

namespace {

constexpr int kThreads = 16;
constexpr int kCallsPerThread = 500;

TEST(Concurrency, ThreadsCallingAtOnceAllGetTheScore) {
  const kesp_simulated_device::SimulatedDevice device(77000, 85000);  // headroom 8000: score 4
  const kesp_simulated_device::DeviceRun run =
      kesp_simulated_device::run_on_device(device.path(), [] {
        const int before = kesp_simulated_device::open_descriptor_count();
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
              if (kesp_score() != 4) {
                wrong.fetch_add(1);
              }
            }
          });
        }
        for (std::thread& thread : threads) {
          thread.join();
        }
        const int left_open = kesp_simulated_device::open_descriptor_count() - before;
        return std::to_string(wrong.load()) + " " + std::to_string(left_open);
      });
  ASSERT_EQ(kesp_tests::run_failure(run), "");
  EXPECT_EQ(run.output, "0 0") << "wrong scores, then descriptors left open, of "
                               << kThreads * kCallsPerThread << " calls";
  EXPECT_EQ(run.error_output, "");
}

}  // namespace
