// SPDX-License-Identifier: Apache-2.0
// Many threads reading one state at once, on a clock they advance
// together: the platform is asked by one reader at a time, never twice
// within a period, and every reader gets a whole answer. Run under
// ThreadSanitizer too (the tsan preset), where the fake's plain counters
// show any two asks that were not ordered.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "fake_platform.h"
#include "kesp_core/sources.h"
#include "kesp_read.h"
#include "source_device.h"

namespace {

using kesp_tests::fake;
using kesp_tests::FakePlatform;

constexpr int kThreads = 16;
constexpr int kReadsEach = 2000;
constexpr std::int64_t kStep = 1000000;  // each read moves the clock 1 ms on
constexpr std::int64_t kStart = 1000000000;

TEST(SourcesThreads, SixteenReadersAskOnceAPeriodAndEachGetsAWholeAnswer) {
  for (const std::uint32_t flags :
       {kesp::kSourcePlatform, kesp::kSourceDriver | kesp::kSourcePlatform}) {
    SCOPED_TRACE(flags);
    fake() = FakePlatform{};
    fake().headroom_of_asks = true;
    kesp_tests::SourceDevice device;  // no driver entries: the driver is absent
    device.begin(flags, 31, kStart);
    std::atomic<std::int64_t> clock{kStart};
    std::atomic<int> torn{0};
    std::atomic<int> not_readings{0};
    std::vector<std::thread> readers;
    readers.reserve(kThreads);
    for (int i = 0; i < kThreads; ++i) {
      readers.emplace_back([&] {
        for (int n = 0; n < kReadsEach; ++n) {
          const kesp_reading reading = device.read(clock.fetch_add(kStep));
          if (reading.status != KESP_STATUS_READING) {
            not_readings.fetch_add(1);
          } else if (reading.temperature !=
                     std::lround(reading.platform_headroom * KESP_PLATFORM_SCALE)) {
            torn.fetch_add(1);
          }
        }
      });
    }
    for (std::thread& reader : readers) {
      reader.join();
    }
    const std::int64_t elapsed = clock.load() - kStart;
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(not_readings.load(), 0);
    EXPECT_GE(fake().closest_asks_ns, kesp::kSourcesPeriodNs) << "two asks within a period";
    EXPECT_LE(fake().asks, elapsed / kesp::kSourcesPeriodNs + 1);
    // Every period has a reader that asks: many more reads than periods.
    EXPECT_GE(fake().asks, elapsed / kesp::kSourcesPeriodNs / 2);
  }
}

}  // namespace
