// SPDX-License-Identifier: Apache-2.0
// The sources' rules on one thread: what each API level and each answer of
// the platform reads as, how often the platform is asked and what is kept
// in between, when the driver answers and when it is tried again, the zone
// a caller opted in to, and what the end releases.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>

#include "fake_platform.h"
#include "kesp_core/headroom_score.h"
#include "kesp_core/sources.h"
#include "kesp_read.h"
#include "source_device.h"

namespace {

using kesp_tests::fake;
using kesp_tests::FakePlatform;
using kesp_tests::SourceDevice;

constexpr std::int64_t kStart = 5000000000;  // any time: the clock is the test's
constexpr std::int64_t kSecond = 1000000000;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::uint32_t kPlatform = kesp::kSourcePlatform;
constexpr std::uint32_t kDefault = kesp::kSourceDriver | kesp::kSourcePlatform;

// A hook giving the headroom its context points to.
float hook_headroom(void* context, std::int32_t /*forecast_seconds*/) {
  return *static_cast<const float*>(context);
}

bool same_headroom(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

struct PlatformCase {
  const char* what;
  int api;
  int status;
  float headroom;
  const float* hook;  // the hook's headroom, if the read passes a hook
  // What the reading says.
  std::int32_t reading_status;
  std::int32_t entry;
  std::int32_t error;
  std::int32_t source;
  std::int32_t temperature;  // on the platform's scale; the limit is 30000 for a reading
  std::int32_t platform_status;
  double platform_headroom;
};

constexpr float kHookHalf = 0.5F;
constexpr float kHookNaN = kNaN;

const PlatformCase kPlatformCases[] = {
    {"no libandroid.so", 0, 0, 0.0F, nullptr, KESP_STATUS_MISSING, KESP_ENTRY_PLATFORM, ENOENT,
     KESP_SOURCE_NONE, 0, KESP_PLATFORM_STATUS_NONE, NAN},
    {"API 23: no thermal manager", 23, 0, 0.0F, nullptr, KESP_STATUS_MISSING, KESP_ENTRY_PLATFORM,
     ENOSYS, KESP_SOURCE_NONE, 0, KESP_PLATFORM_STATUS_NONE, NAN},
    {"API 29: no thermal manager", 29, 0, 0.0F, nullptr, KESP_STATUS_MISSING, KESP_ENTRY_PLATFORM,
     ENOSYS, KESP_SOURCE_NONE, 0, KESP_PLATFORM_STATUS_NONE, NAN},
    {"API 30: the status alone, NONE", 30, 0, 0.9F, nullptr, KESP_STATUS_READING, KESP_ENTRY_NONE,
     0, KESP_SOURCE_PLATFORM_STATUS, 15000, 0, NAN},
    {"API 30: the status alone, MODERATE", 30, 2, 0.0F, nullptr, KESP_STATUS_READING,
     KESP_ENTRY_NONE, 0, KESP_SOURCE_PLATFORM_STATUS, 27000, 2, NAN},
    {"API 30: the status alone, SHUTDOWN", 30, 6, 0.0F, nullptr, KESP_STATUS_READING,
     KESP_ENTRY_NONE, 0, KESP_SOURCE_PLATFORM_STATUS, 36000, 6, NAN},
    {"API 30: status ERROR", 30, -1, 0.0F, nullptr, KESP_STATUS_UNREADABLE, KESP_ENTRY_PLATFORM,
     EIO, KESP_SOURCE_NONE, 0, -1, NAN},
    {"API 30: a status this version does not know", 30, 7, 0.0F, nullptr, KESP_STATUS_OUT_OF_RANGE,
     KESP_ENTRY_PLATFORM, 0, KESP_SOURCE_NONE, 0, -1, NAN},
    {"API 30: the hook's headroom", 30, 1, 0.0F, &kHookHalf, KESP_STATUS_READING, KESP_ENTRY_NONE,
     0, KESP_SOURCE_PLATFORM_HEADROOM, 15000, 1, 0.5},
    {"API 30: the hook's NaN, so the status", 30, 1, 0.0F, &kHookNaN, KESP_STATUS_READING,
     KESP_ENTRY_NONE, 0, KESP_SOURCE_PLATFORM_STATUS, 24000, 1, NAN},
    {"API 31: headroom 0.1 is 3000", 31, 0, 0.1F, nullptr, KESP_STATUS_READING, KESP_ENTRY_NONE, 0,
     KESP_SOURCE_PLATFORM_HEADROOM, 3000, 0, 0.1F},
    {"API 31: headroom 0, the scale's bottom", 31, 0, 0.0F, nullptr, KESP_STATUS_READING,
     KESP_ENTRY_NONE, 0, KESP_SOURCE_PLATFORM_HEADROOM, 0, 0, 0.0},
    {"API 31: headroom 1.0, at SEVERE", 31, 3, 1.0F, nullptr, KESP_STATUS_READING, KESP_ENTRY_NONE,
     0, KESP_SOURCE_PLATFORM_HEADROOM, 30000, 3, 1.0},
    {"API 31: past SEVERE", 31, 4, 1.25F, nullptr, KESP_STATUS_READING, KESP_ENTRY_NONE, 0,
     KESP_SOURCE_PLATFORM_HEADROOM, 37500, 4, 1.25},
    {"API 31: the hook is not asked where the call is", 31, 0, 0.2F, &kHookHalf,
     KESP_STATUS_READING, KESP_ENTRY_NONE, 0, KESP_SOURCE_PLATFORM_HEADROOM, 6000, 0, 0.2F},
    {"API 31: status ERROR beside a headroom", 31, -1, 0.2F, nullptr, KESP_STATUS_READING,
     KESP_ENTRY_NONE, 0, KESP_SOURCE_PLATFORM_HEADROOM, 6000, -1, 0.2F},
    {"API 31: NaN, nothing kept: the status", 31, 2, kNaN, nullptr, KESP_STATUS_READING,
     KESP_ENTRY_NONE, 0, KESP_SOURCE_PLATFORM_STATUS, 27000, 2, NAN},
    {"API 31: NaN and status ERROR", 31, -1, kNaN, nullptr, KESP_STATUS_NO_NUMBER,
     KESP_ENTRY_PLATFORM, 0, KESP_SOURCE_NONE, 0, -1, NAN},
    {"API 31: a negative headroom", 31, 0, -0.01F, nullptr, KESP_STATUS_OUT_OF_RANGE,
     KESP_ENTRY_PLATFORM, 0, KESP_SOURCE_NONE, 0, 0, -0.01F},
    {"API 31: an infinite headroom", 31, 0, kInfinity, nullptr, KESP_STATUS_OUT_OF_RANGE,
     KESP_ENTRY_PLATFORM, 0, KESP_SOURCE_NONE, 0, 0, INFINITY},
    {"API 31: a headroom past the bound", 31, 6, 10.5F, nullptr, KESP_STATUS_OUT_OF_RANGE,
     KESP_ENTRY_PLATFORM, 0, KESP_SOURCE_NONE, 0, 6, 10.5},
    {"API 31: the bound itself", 31, 6, 10.0F, nullptr, KESP_STATUS_READING, KESP_ENTRY_NONE, 0,
     KESP_SOURCE_PLATFORM_HEADROOM, 300000, 6, 10.0},
    {"API 35: as API 31", 35, 1, 0.75F, nullptr, KESP_STATUS_READING, KESP_ENTRY_NONE, 0,
     KESP_SOURCE_PLATFORM_HEADROOM, 22500, 1, 0.75},
};

void expect_reading(const kesp_reading& reading, const PlatformCase& c) {
  EXPECT_EQ(reading.status, c.reading_status);
  EXPECT_EQ(reading.entry, c.entry);
  EXPECT_EQ(reading.error, c.error);
  EXPECT_EQ(reading.source, c.source);
  EXPECT_EQ(reading.platform_status, c.platform_status);
  EXPECT_PRED2(same_headroom, reading.platform_headroom, c.platform_headroom);
  EXPECT_EQ(reading.temperature, c.temperature);
  if (c.reading_status == KESP_STATUS_READING) {
    EXPECT_EQ(reading.limit, KESP_PLATFORM_SCALE);
    EXPECT_EQ(reading.headroom, KESP_PLATFORM_SCALE - c.temperature);
    EXPECT_EQ(reading.score, kesp::headroom_to_score(c.temperature, KESP_PLATFORM_SCALE));
  } else {
    EXPECT_EQ(reading.limit, 0);
    EXPECT_EQ(reading.headroom, 0);
    EXPECT_EQ(reading.score, 0);
  }
}

// Each row on a state that reads the platform alone, as its first answer
// and as the answer of a later ask.
TEST(Sources, EachApiLevelAndAnswerOfThePlatformReadsAsItsRowSays) {
  for (const PlatformCase& c : kPlatformCases) {
    SCOPED_TRACE(c.what);
    fake() = FakePlatform{};
    fake().status = c.status;
    fake().headroom = c.headroom;
    SourceDevice device;
    device.begin(kPlatform, c.api, kStart);
    void* const context = const_cast<float*>(c.hook);  // NOLINT: the hook only reads it
    const kesp::HeadroomHook hook = c.hook != nullptr ? hook_headroom : nullptr;
    if (c.hook == nullptr) {
      const kesp_reading first = device.read(kStart);
      expect_reading(first, c);
      EXPECT_EQ(first.time_ns, kStart);
    }
    const kesp_reading later = device.read(kStart + kSecond, hook, context);
    expect_reading(later, c);
    EXPECT_EQ(later.time_ns, kStart + kSecond);
  }
}

// The scores a status alone gives: the table's, through the bands.
TEST(Sources, AStatusAloneScoresFromSevenDownToMinusTwo) {
  const std::int32_t expected[] = {7, 3, 1, 0, -1, -2, -2};
  for (int status = 0; status <= 6; ++status) {
    fake() = FakePlatform{};
    fake().status = status;
    SourceDevice device;
    device.begin(kPlatform, 30, kStart);
    EXPECT_EQ(device.read(kStart).score, expected[status]) << "status " << status;
  }
}

// One ask a period, whatever the number of reads; the answer kept between.
TEST(Sources, ThePlatformIsAskedOnceAPeriodAndItsAnswerKeptBetween) {
  fake() = FakePlatform{};
  fake().headroom = 0.5F;
  SourceDevice device;
  device.begin(kPlatform, 31, kStart);
  EXPECT_EQ(fake().asks, 1) << "the beginning asks";
  fake().headroom = 0.75F;
  for (std::int64_t t = kStart; t < kStart + kSecond; t += kSecond / 100) {
    EXPECT_EQ(device.read(t).temperature, 15000);
  }
  EXPECT_EQ(fake().asks, 1);
  EXPECT_EQ(device.read(kStart + kSecond).temperature, 22500);
  EXPECT_EQ(fake().asks, 2);
  // The next period counts from the ask, not from the schedule: a read
  // long after asks once, and the next ask is a period after it.
  const std::int64_t late = kStart + 10 * kSecond + 7;
  (void)device.read(late);
  (void)device.read(late + kSecond - 1);
  EXPECT_EQ(fake().asks, 3);
  (void)device.read(late + kSecond + 1);
  EXPECT_EQ(fake().asks, 4);
  EXPECT_GE(fake().closest_asks_ns, kSecond);
}

// An ask that takes a while: the next is due a period after it ended, so
// the platform never sees two asks closer than a period, read as often as
// one may.
TEST(Sources, TheNextAskIsAPeriodAfterTheLastOneEnded) {
  fake() = FakePlatform{};
  fake().headroom = 0.5F;
  fake().ask_takes_ns = kSecond / 200;
  SourceDevice device;
  device.begin(kPlatform, 31, kStart);
  for (std::int64_t t = kStart; t < kStart + 10 * kSecond; t += kSecond / 1000) {
    (void)device.read(t);
  }
  EXPECT_GE(fake().asks, 9);
  EXPECT_GE(fake().closest_asks_ns, kSecond);
}

// A null manager is NOT_READY, acquired again at the next ask and not
// before; once acquired it is kept and released at the end, once.
TEST(Sources, ANullManagerIsNotReadyAndAcquiredAgainAtTheNextAsk) {
  fake() = FakePlatform{};
  fake().null_managers = 3;
  fake().headroom = 0.25F;
  {
    SourceDevice device;
    device.begin(kPlatform, 31, kStart);
    for (int ask = 1; ask <= 3; ++ask) {
      const std::int64_t t = kStart + (ask - 1) * kSecond;
      const kesp_reading reading = device.read(t + kSecond / 2);
      EXPECT_EQ(reading.status, KESP_STATUS_NOT_READY) << "ask " << ask;
      EXPECT_EQ(reading.entry, KESP_ENTRY_PLATFORM);
      EXPECT_EQ(reading.error, EAGAIN);
      EXPECT_EQ(fake().null_managers, 3 - ask) << "one acquisition an ask";
      (void)device.read(t + kSecond);
    }
    const kesp_reading ready = device.read(kStart + 3 * kSecond);
    EXPECT_EQ(ready.status, KESP_STATUS_READING);
    EXPECT_EQ(ready.temperature, 7500);
    (void)device.read(kStart + 4 * kSecond);
    EXPECT_EQ(fake().acquired, 1);
    EXPECT_EQ(fake().released, 0);
  }
  EXPECT_EQ(fake().released, 1);
  EXPECT_EQ(fake().unloaded, 1);
}

// NaN after a headroom: the headroom kept, at its own value, for the
// bounded age; then the status alone, and a headroom again when it comes.
TEST(Sources, ANaNKeepsTheLastHeadroomForABoundedAgeThenTheStatusAnswers) {
  fake() = FakePlatform{};
  fake().headroom = 0.6F;
  fake().status = 1;
  SourceDevice device;
  device.begin(kPlatform, 31, kStart);
  fake().headroom = kNaN;
  fake().status = 2;
  const std::int64_t kept_until = kStart + kesp::kHeadroomKeptNs;
  for (std::int64_t t = kStart + kSecond; t <= kept_until; t += kSecond) {
    const kesp_reading kept = device.read(t);
    ASSERT_EQ(kept.source, KESP_SOURCE_PLATFORM_HEADROOM) << (t - kStart) / kSecond << " s";
    EXPECT_EQ(kept.temperature, 18000);
    EXPECT_EQ(kept.platform_status, 2) << "the status as asked now";
  }
  const kesp_reading status = device.read(kept_until + kSecond);
  EXPECT_EQ(status.source, KESP_SOURCE_PLATFORM_STATUS);
  EXPECT_EQ(status.temperature, 27000);
  fake().headroom = 0.3F;
  const kesp_reading back = device.read(kept_until + 2 * kSecond);
  EXPECT_EQ(back.source, KESP_SOURCE_PLATFORM_HEADROOM);
  EXPECT_EQ(back.temperature, 9000);
}

// The driver answers where its entries give a reading, with its own time
// and no platform fields; an absent one is tried again once a retry
// interval, the platform answering meanwhile.
TEST(Sources, TheDriverAnswersFirstAndAnAbsentOneIsTriedAgainAtItsInterval) {
  fake() = FakePlatform{};
  fake().headroom = 0.5F;
  SourceDevice device;
  device.driver(true);
  device.begin(kDefault, 31, kStart);
  const kesp_reading driver = device.read(kStart);
  EXPECT_EQ(driver.source, KESP_SOURCE_DRIVER);
  EXPECT_EQ(driver.temperature, kesp_tests::kDriverTemperature);
  EXPECT_EQ(driver.limit, kesp_tests::kDriverLimit);
  EXPECT_EQ(driver.platform_status, KESP_PLATFORM_STATUS_NONE);
  EXPECT_TRUE(std::isnan(driver.platform_headroom));
  EXPECT_NE(driver.time_ns, kStart) << "the driver's reading is dated by the clock";

  device.driver(false);
  const std::int64_t gone = kStart + kSecond / 2;
  EXPECT_EQ(device.read(gone).source, KESP_SOURCE_PLATFORM_HEADROOM);
  device.driver(true);
  EXPECT_EQ(device.read(gone + kesp::kSourcesRetryNs - 1).source, KESP_SOURCE_PLATFORM_HEADROOM)
      << "an absent driver is not tried before its retry is due";
  EXPECT_EQ(device.read(gone + kesp::kSourcesRetryNs).source, KESP_SOURCE_DRIVER);
}

// A driver present without a reading (its "unavailable") is not taken for
// absent: the platform answers that read, and the next read tries it.
TEST(Sources, ADriverWithoutAReadingIsTriedAgainAtTheNextRead) {
  fake() = FakePlatform{};
  fake().headroom = 0.5F;
  SourceDevice device;
  device.driver(true);
  device.begin(kDefault, 31, kStart);
  device.sensor("-1\n");
  EXPECT_EQ(device.read(kStart).source, KESP_SOURCE_PLATFORM_HEADROOM);
  device.sensor("46000\n");
  const kesp_reading again = device.read(kStart + 1);
  EXPECT_EQ(again.source, KESP_SOURCE_DRIVER);
  EXPECT_EQ(again.temperature, 46000);
}

// Read alone, the driver is read on every call and says why it gives no
// reading, as kesp_read() says it.
TEST(Sources, TheDriverAloneIsReadOnEveryCallAndGivesItsOwnReason) {
  fake() = FakePlatform{};
  SourceDevice device;
  device.begin(kesp::kSourceDriver, 31, kStart);
  const kesp_reading missing = device.read(kStart);
  EXPECT_EQ(missing.status, KESP_STATUS_MISSING);
  EXPECT_EQ(missing.entry, KESP_ENTRY_SENSOR);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_EQ(missing.source, KESP_SOURCE_NONE);
  device.driver(true);
  EXPECT_EQ(device.read(kStart + 1).source, KESP_SOURCE_DRIVER);
  EXPECT_EQ(fake().asks, 0) << "the platform is not asked";
}

// Where nothing answers, the reading carries the reason of the last
// source in the order driver, platform, zone that the state reads.
TEST(Sources, WithNoAnswerTheLastSourceAskedGivesTheReason) {
  fake() = FakePlatform{};
  SourceDevice device;
  device.begin(kDefault | kesp::kSourceZone, 29, kStart, "skin", 45000);
  const kesp_reading none = device.read(kStart);
  EXPECT_EQ(none.status, KESP_STATUS_MISSING);
  EXPECT_EQ(none.entry, KESP_ENTRY_ZONE);
  EXPECT_EQ(none.error, ENOENT);

  SourceDevice platform;
  platform.begin(kDefault, 29, kStart);
  const kesp_reading no_manager = platform.read(kStart);
  EXPECT_EQ(no_manager.entry, KESP_ENTRY_PLATFORM);
  EXPECT_EQ(no_manager.error, ENOSYS);
}

// The zone a caller opted in to: the first whose type starts with the
// name, scored against the caller's limit, where the platform gives no
// reading; one that vanishes is MISSING for the zone at the next ask.
TEST(Sources, TheZoneAnswersWhereThePlatformDoesNotAndOneThatVanishesIsMissing) {
  fake() = FakePlatform{};
  SourceDevice device;
  device.zone(0, "cpu-0", "71000\n");
  device.zone(1, "skin-therm", "38500\n");
  device.zone(2, "skin-other", "20000\n");
  device.begin(kDefault | kesp::kSourceZone, 23, kStart, "skin", 45000);
  const kesp_reading zone = device.read(kStart);
  EXPECT_EQ(zone.status, KESP_STATUS_READING);
  EXPECT_EQ(zone.source, KESP_SOURCE_ZONE);
  EXPECT_EQ(zone.temperature, 38500);
  EXPECT_EQ(zone.limit, 45000);
  EXPECT_EQ(zone.headroom, 6500);
  EXPECT_EQ(zone.score, kesp::headroom_to_score(38500, 45000));
  EXPECT_EQ(zone.platform_status, KESP_PLATFORM_STATUS_NONE);

  device.zone(1, "skin-therm", "-5\n");
  const kesp_reading negative = device.read(kStart + kSecond);
  EXPECT_EQ(negative.status, KESP_STATUS_NEGATIVE);
  EXPECT_EQ(negative.entry, KESP_ENTRY_ZONE);
  EXPECT_EQ(negative.temperature, -5);

  device.zone(1, "", "");
  const kesp_reading vanished = device.read(kStart + 2 * kSecond);
  EXPECT_EQ(vanished.status, KESP_STATUS_MISSING);
  EXPECT_EQ(vanished.entry, KESP_ENTRY_ZONE);
  EXPECT_EQ(vanished.error, ENOENT);
  EXPECT_EQ(vanished.source, KESP_SOURCE_NONE);
}

// The platform before the zone: a zone is read only where the platform
// gives no reading, and the platform's status is kept beside it.
TEST(Sources, ThePlatformAnswersBeforeTheZone) {
  fake() = FakePlatform{};
  fake().headroom = 0.5F;
  fake().status = 1;
  SourceDevice device;
  device.zone(0, "skin", "30000");
  device.begin(kPlatform | kesp::kSourceZone, 31, kStart, "skin", 45000);
  EXPECT_EQ(device.read(kStart).source, KESP_SOURCE_PLATFORM_HEADROOM);
  fake().headroom = -1.0F;
  const kesp_reading zone = device.read(kStart + kSecond);
  EXPECT_EQ(zone.source, KESP_SOURCE_ZONE);
  EXPECT_EQ(zone.platform_status, 1);
}

// The end releases what the beginning acquired, once; a read after it is
// refused, and a second end is nothing.
TEST(Sources, TheEndReleasesOnceAndAReadAfterItIsRefused) {
  fake() = FakePlatform{};
  kesp::SourcesState state{};
  const kesp::SourcesSetup setup{kPlatform, "", "", "", nullptr, 0};
  kesp_tests::reading_at(kStart);
  kesp::sources_begin(&state, setup, kesp_tests::fake_calls(31), kStart);
  EXPECT_EQ(fake().acquired, 1);
  kesp::sources_end(&state);
  kesp::sources_end(&state);
  EXPECT_EQ(fake().released, 1);
  EXPECT_EQ(fake().unloaded, 1);
  EXPECT_TRUE(kesp::sources_read(&state, kStart, nullptr, nullptr).invalid);
  EXPECT_EQ(fake().asks, 1);
}

}  // namespace
