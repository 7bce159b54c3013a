// SPDX-License-Identifier: Apache-2.0
// The sources through libkesp_read.so's C interface on the build host,
// which has neither the driver's entries nor libandroid.so: what init
// refuses, the reading's size rule, the end, kesp_available(), and the
// trend and the watcher meeting a change of source.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kesp_read.h"

namespace {

constexpr unsigned char kUntouched = 0xa5;

TEST(SourcesCall, InitRefusesWhatItCannotReadAndWritesNothing) {
  const std::string long_type(KESP_STRUCT_SIZE_MAX, 'x');  // no terminator within the bound
  struct Refused {
    const char* what;
    std::size_t size;
    std::int32_t flags;
    std::int32_t zone_limit;
    const char* zone_type;
  };
  const Refused refused[] = {
      {"a size below the first version's", KESP_SOURCES_SIZE_V1 - 1, KESP_SOURCES_DEFAULT, 0,
       nullptr},
      {"a size above the bound", KESP_STRUCT_SIZE_MAX + 1, KESP_SOURCES_DEFAULT, 0, nullptr},
      {"no source", KESP_SOURCES_SIZE_V1, 0, 0, nullptr},
      {"a flag this version does not know", KESP_SOURCES_SIZE_V1, KESP_SOURCES_DEFAULT | 8, 0,
       nullptr},
      {"negative flags", KESP_SOURCES_SIZE_V1, -1, 0, nullptr},
      {"a zone without a type", KESP_SOURCES_SIZE_V1, KESP_SOURCES_ZONE, 45000, nullptr},
      {"a zone with an empty type", KESP_SOURCES_SIZE_V1, KESP_SOURCES_ZONE, 45000, ""},
      {"a zone type past the bound", KESP_SOURCES_SIZE_V1, KESP_SOURCES_ZONE, 45000,
       long_type.c_str()},
      {"a negative zone limit", KESP_SOURCES_SIZE_V1, KESP_SOURCES_ZONE, -1, "skin"},
  };
  std::vector<std::uint64_t> room((KESP_STRUCT_SIZE_MAX + 64) / sizeof(std::uint64_t));
  auto* const bytes = reinterpret_cast<unsigned char*>(room.data());
  auto* const sources = reinterpret_cast<kesp_sources*>(room.data());
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    std::memset(bytes, kUntouched, room.size() * sizeof room[0]);
    EXPECT_EQ(kesp_sources_init(sources, r.size, r.flags, r.zone_type, r.zone_limit),
              KESP_STATUS_INVALID);
    for (std::size_t at = 0; at < room.size() * sizeof room[0]; ++at) {
      ASSERT_EQ(bytes[at], kUntouched) << "byte " << at;
    }
  }
  EXPECT_EQ(kesp_sources_init(nullptr, sizeof(kesp_sources), KESP_SOURCES_DEFAULT, nullptr, 0),
            KESP_STATUS_INVALID);
}

// A state at an address not aligned as its type is refused, nothing
// written, by every call on it; a reading is filled at any address.
TEST(SourcesCall, AMisalignedStateIsRefusedAndAReadingFilledAnywhere) {
  std::vector<std::uint64_t> room(2 * sizeof(kesp_sources) / sizeof(std::uint64_t));
  auto* const bytes = reinterpret_cast<unsigned char*>(room.data());
  for (const std::size_t offset : {std::size_t{1}, std::size_t{4}}) {
    if (offset % alignof(kesp_sources) == 0) {
      continue;  // aligned enough on this ABI
    }
    SCOPED_TRACE("state at offset " + std::to_string(offset));
    std::memset(bytes, kUntouched, room.size() * sizeof room[0]);
    auto* const misaligned = reinterpret_cast<kesp_sources*>(bytes + offset);
    EXPECT_EQ(kesp_sources_init(misaligned, sizeof(kesp_sources), KESP_SOURCES_DEFAULT, nullptr, 0),
              KESP_STATUS_INVALID);
    for (std::size_t at = 0; at < room.size() * sizeof room[0]; ++at) {
      ASSERT_EQ(bytes[at], kUntouched) << "byte " << at;
    }
  }

  kesp_sources sources;
  ASSERT_EQ(kesp_sources_init(&sources, sizeof sources, KESP_SOURCES_DEFAULT, nullptr, 0),
            KESP_STATUS_READING);
  std::vector<std::uint64_t> reading_room(2 * sizeof(kesp_reading) / sizeof(std::uint64_t));
  auto* const reading_bytes = reinterpret_cast<unsigned char*>(reading_room.data());
  for (const std::size_t offset : {std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE("reading at offset " + std::to_string(offset));
    auto* const reading = reinterpret_cast<kesp_reading*>(reading_bytes + offset);
    for (const bool from_sources : {false, true}) {
      std::memset(reading_bytes, kUntouched, reading_room.size() * sizeof reading_room[0]);
      const std::int32_t status = from_sources
                                      ? kesp_sources_read(&sources, reading, sizeof(kesp_reading))
                                      : kesp_read(reading, sizeof(kesp_reading));
      kesp_reading copy;
      std::memcpy(&copy, reading_bytes + offset, sizeof copy);
      EXPECT_EQ(copy.size, sizeof(kesp_reading));
      EXPECT_EQ(copy.status, status);
      EXPECT_NE(status, KESP_STATUS_INVALID);
    }
  }
  kesp_sources_close(&sources);
}

// On the host the platform is absent, and the default state says so; a
// 40-byte caller gets the 40 bytes of the first version, and no more.
TEST(SourcesCall, OnAHostWithoutThePlatformTheReadingSaysSoInEitherSize) {
  kesp_sources sources;
  errno = 4242;
  ASSERT_EQ(kesp_sources_init(&sources, sizeof sources, KESP_SOURCES_DEFAULT, nullptr, 0),
            KESP_STATUS_READING);
  EXPECT_EQ(errno, 4242);
  kesp_reading reading;
  std::memset(&reading, kUntouched, sizeof reading);
  EXPECT_EQ(kesp_sources_read(&sources, &reading, sizeof reading), KESP_STATUS_MISSING);
  EXPECT_EQ(errno, 4242);
  EXPECT_EQ(reading.size, KESP_READING_SIZE_V2);
  EXPECT_EQ(reading.entry, KESP_ENTRY_PLATFORM);
  EXPECT_EQ(reading.error, ENOENT);
  EXPECT_EQ(reading.source, KESP_SOURCE_NONE);
  EXPECT_EQ(reading.platform_status, KESP_PLATFORM_STATUS_NONE);

  std::memset(&reading, kUntouched, sizeof reading);
  EXPECT_EQ(kesp_sources_read(&sources, &reading, KESP_READING_SIZE_V1), KESP_STATUS_MISSING);
  EXPECT_EQ(reading.size, KESP_READING_SIZE_V1);
  const auto* const bytes = reinterpret_cast<const unsigned char*>(&reading);
  for (std::size_t at = KESP_READING_SIZE_V1; at < sizeof reading; ++at) {
    ASSERT_EQ(bytes[at], kUntouched) << "byte " << at << " past a 40-byte caller's struct";
  }
  EXPECT_EQ(kesp_sources_read(&sources, &reading, KESP_READING_SIZE_V1 - 1), KESP_STATUS_INVALID);
  EXPECT_EQ(kesp_sources_read(&sources, nullptr, sizeof reading), KESP_STATUS_INVALID);

  kesp_sources_close(&sources);
  kesp_sources_close(&sources);
  EXPECT_EQ(kesp_sources_read(&sources, &reading, sizeof reading), KESP_STATUS_INVALID);
  EXPECT_EQ(kesp_sources_read(nullptr, &reading, sizeof reading), KESP_STATUS_INVALID);
  kesp_sources_close(nullptr);
  EXPECT_EQ(kesp_available(), KESP_SOURCE_NONE);
}

kesp_reading reading_of(std::int32_t source, std::int32_t temperature, std::int64_t time_ns) {
  kesp_reading reading{};
  reading.size = KESP_READING_SIZE_V2;
  reading.status = KESP_STATUS_READING;
  reading.temperature = temperature;
  reading.limit = 60000;
  reading.headroom = reading.limit - temperature;
  reading.score = 3;
  reading.time_ns = time_ns;
  reading.source = source;
  return reading;
}

constexpr std::int64_t kSecond = 1000000000;

// A rising trend on the driver, then a reading of the platform: the trend
// starts afresh from it. A reading that names no source (a first-version
// caller's) goes on with the trend as it stands.
TEST(SourcesCall, AChangeOfSourceStartsTheTrendAfresh) {
  kesp_trend trend;
  ASSERT_EQ(kesp_trend_init(&trend, sizeof trend), KESP_TREND_TOO_FEW);
  std::int64_t t = kSecond;
  for (int i = 0; i < 30; ++i, t += kSecond) {
    const kesp_reading reading = reading_of(KESP_SOURCE_DRIVER, 40000 + 500 * i, t);
    (void)kesp_trend_add_reading(&trend, &reading);
  }
  ASSERT_EQ(trend.status, KESP_TREND_RISING);
  kesp_reading unsaid = reading_of(KESP_SOURCE_PLATFORM_HEADROOM, 55000, t);
  unsaid.size = KESP_READING_SIZE_V1;
  EXPECT_EQ(kesp_trend_add_reading(&trend, &unsaid), KESP_TREND_RISING);
  t += kSecond;
  const kesp_reading platform = reading_of(KESP_SOURCE_PLATFORM_HEADROOM, 9000, t);
  EXPECT_EQ(kesp_trend_add_reading(&trend, &platform), KESP_TREND_TOO_FEW);
  t += kSecond;
  const kesp_reading same = reading_of(KESP_SOURCE_PLATFORM_HEADROOM, 9100, t);
  EXPECT_EQ(kesp_trend_add_reading(&trend, &same), KESP_TREND_TOO_FEW) << "one scale since";
}

// A watcher reports a change of source as a change of status, with the
// new reading's score, and the dwell of a rise starts again from it.
TEST(SourcesCall, AWatcherReportsAChangeOfSourceAsAStatus) {
  kesp_watch watch;
  ASSERT_EQ(kesp_watch_init(&watch, sizeof watch, 5 * kSecond), KESP_WATCH_NONE);
  kesp_reading reading = reading_of(KESP_SOURCE_DRIVER, 50000, kSecond);
  EXPECT_EQ(kesp_watch_add(&watch, &reading), KESP_WATCH_FIRST);
  reading.time_ns += kSecond;
  EXPECT_EQ(kesp_watch_add(&watch, &reading), KESP_WATCH_NONE);
  reading = reading_of(KESP_SOURCE_PLATFORM_STATUS, 27000, 3 * kSecond);
  reading.score = 5;
  EXPECT_EQ(kesp_watch_add(&watch, &reading), KESP_WATCH_STATUS);
  EXPECT_EQ(watch.status, KESP_STATUS_READING);
  EXPECT_EQ(watch.score, 5);
  reading.time_ns += kSecond;
  EXPECT_EQ(kesp_watch_add(&watch, &reading), KESP_WATCH_NONE);
  // A reading timed before the last one is refused, source or not.
  const kesp_reading early = reading_of(KESP_SOURCE_DRIVER, 50000, kSecond);
  EXPECT_EQ(kesp_watch_add(&watch, &early), KESP_WATCH_INVALID);
  EXPECT_EQ(watch.score, 5);
}

}  // namespace
