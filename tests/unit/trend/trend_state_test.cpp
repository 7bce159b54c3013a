// SPDX-License-Identifier: Apache-2.0
// The trend's state as hostile input: it is the caller's memory, so a call
// must refuse any field that no call leaves there, and a trend at a pointer
// that is not aligned as the struct is, and write nothing either way.
#include <gtest/gtest.h>
#include <kesp_read.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "kesp_core/trend.h"
#include "state_corruption.h"

namespace {

constexpr std::int64_t kInterval = 100000000;  // 10 Hz
constexpr int kSamples = 60;

// A trend six seconds into a rise with noise, so that every fit and the
// model hold sums, and the reading has changed; the next sample is due at
// (kSamples + 1) * kInterval.
kesp_trend rising_trend() {
  kesp_trend trend;
  kesp_trend_init(&trend, sizeof trend);
  for (int i = 0; i < kSamples; ++i) {
    kesp_trend_add(&trend, 50000 + 100 * i + (i % 3) * 40, 85000, (i + 1) * kInterval);
  }
  return trend;
}

// Whether a trend's bytes are as they were: a refused call writes none.
bool same_bytes(const void* a, const void* b) {
  return std::memcmp(static_cast<const unsigned char*>(a), static_cast<const unsigned char*>(b),
                     sizeof(kesp_trend)) == 0;
}

using kesp_tests::corrupt;
using kesp_tests::Corruption;

// Values that no double of the state holds, whatever its bounds.
void any_double(std::vector<Corruption>* rows, const std::string& field, std::size_t offset) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (const double value :
       {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf, 1e300, -1e300}) {
    rows->push_back(corrupt(field + " = " + std::to_string(value), offset, value));
  }
}

// Each field of the state that a call reads back, with values the calls
// never leave in it.
std::vector<Corruption> corruptions() {
  using kesp::TrendFit;
  using kesp::TrendModel;
  using kesp::TrendState;
  std::vector<Corruption> rows = {
      corrupt("first_ns after last_ns", offsetof(TrendState, first_ns), INT64_MAX),
      corrupt("last_ns after seen_ns", offsetof(TrendState, last_ns), INT64_MAX),
      corrupt("seen_ns before last_ns", offsetof(TrendState, seen_ns), INT64_MIN + 1),
      corrupt("changed_ns after seen_ns", offsetof(TrendState, changed_ns), INT64_MAX),
      corrupt("changed_ns before first_ns", offsetof(TrendState, changed_ns), INT64_MIN),
      corrupt("run_ns after changed_ns", offsetof(TrendState, run_ns), INT64_MAX),
      corrupt("run_ns before first_ns", offsetof(TrendState, run_ns), INT64_MIN),
      corrupt("run_from negative", offsetof(TrendState, run_from), -1),
      corrupt("learned_b negative", offsetof(TrendState, learned_b), -1.0),
      corrupt("learned_b infinite", offsetof(TrendState, learned_b),
              std::numeric_limits<double>::infinity()),
      corrupt("reading negative", offsetof(TrendState, reading), -1),
      corrupt("reading INT32_MIN", offsetof(TrendState, reading), INT32_MIN),
      corrupt("reference negative", offsetof(TrendState, reference), -1.0),
      corrupt("reference past any reading", offsetof(TrendState, reference), 1e10),
      corrupt("last_y past any reading", offsetof(TrendState, last_y), -1e10),
      corrupt("refresh negative", offsetof(TrendState, refresh), -1.0),
      corrupt("refresh past the longest counted", offsetof(TrendState, refresh), 61.0),
      corrupt("step negative", offsetof(TrendState, step), -1.0),
      corrupt("change_sq negative", offsetof(TrendState, change_sq), -1.0),
      corrupt("courses negative", offsetof(TrendState, courses), -1.0),
      corrupt("swing_b negative", offsetof(TrendState, swing_b), -1.0),
      corrupt("swing past falling", offsetof(TrendState, swing), -2),
      corrupt("swing past rising", offsetof(TrendState, swing), 2),
      corrupt("turned neither 0 nor 1", offsetof(TrendState, turned), 2),
      corrupt("model.weight negative", offsetof(TrendState, model.weight), -1.0),
      corrupt("model.time positive", offsetof(TrendState, model.time), 1.0),
      corrupt("model.time_sq negative", offsetof(TrendState, model.time_sq), -1.0),
      corrupt("model.temp_sq negative", offsetof(TrendState, model.temp_sq), -1.0),
  };
  for (const auto& [name, offset] : std::initializer_list<std::pair<const char*, std::size_t>>{
           {"reference", offsetof(TrendState, reference)},
           {"last_y", offsetof(TrendState, last_y)},
           {"refresh", offsetof(TrendState, refresh)},
           {"step", offsetof(TrendState, step)},
           {"change_sq", offsetof(TrendState, change_sq)},
           {"swing_from", offsetof(TrendState, swing_from)},
           {"courses", offsetof(TrendState, courses)},
           {"swing_b", offsetof(TrendState, swing_b)}}) {
    any_double(&rows, name, offset);
  }
  for (const std::size_t fit : {std::size_t{0}, kesp::kTrendFits - 1}) {
    const std::size_t at = offsetof(TrendState, fits) + fit * sizeof(TrendFit);
    const std::string name = "fits[" + std::to_string(fit) + "].";
    rows.push_back(corrupt(name + "weight negative", at + offsetof(TrendFit, weight), -1.0));
    rows.push_back(corrupt(name + "time positive", at + offsetof(TrendFit, time), 1.0));
    rows.push_back(corrupt(name + "time_sq negative", at + offsetof(TrendFit, time_sq), -1.0));
    rows.push_back(corrupt(name + "temp_sq negative", at + offsetof(TrendFit, temp_sq), -1.0));
    for (std::size_t field = 0; field < sizeof(TrendFit) / sizeof(double); ++field) {
      any_double(&rows, name + std::to_string(field), at + field * sizeof(double));
    }
  }
  for (std::size_t field = 0; field < sizeof(TrendModel) / sizeof(double); ++field) {
    any_double(&rows, "model." + std::to_string(field),
               offsetof(TrendState, model) + field * sizeof(double));
  }
  return rows;
}

TEST(TrendState, AFieldNoCallLeavesIsRefusedAndNothingWritten) {
  const kesp_trend good = rising_trend();
  ASSERT_EQ(good.status, KESP_TREND_RISING);
  for (const Corruption& c : corruptions()) {
    SCOPED_TRACE(c.field);
    kesp_trend trend = good;
    c.apply(trend.state);
    const kesp_trend before = trend;
    EXPECT_EQ(kesp_trend_add(&trend, 56100, 85000, (kSamples + 1) * kInterval), KESP_TREND_INVALID);
    EXPECT_TRUE(same_bytes(&trend, &before)) << "a refused call wrote";
    // A sample without a reading is refused likewise: the state is looked at first.
    EXPECT_EQ(kesp_trend_add(&trend, -1, -1, (kSamples + 1) * kInterval), KESP_TREND_INVALID);
  }
}

// The counts saturate and any value of them is one the calls can leave: the
// trend goes on, with a status it documents and a finite rate.
TEST(TrendState, AnyCountGoesOnWithAnAnswerInRange) {
  const kesp_trend good = rising_trend();
  for (const std::uint32_t count : {std::uint32_t{0}, std::uint32_t{1}, UINT32_MAX}) {
    for (const std::size_t offset :
         {offsetof(kesp::TrendState, samples), offsetof(kesp::TrendState, changes)}) {
      SCOPED_TRACE("offset " + std::to_string(offset) + " = " + std::to_string(count));
      kesp_trend trend = good;
      corrupt("count", offset, count).apply(trend.state);
      const std::int32_t status = kesp_trend_add(&trend, 56100, 85000, (kSamples + 1) * kInterval);
      EXPECT_NE(status, KESP_TREND_INVALID);
      EXPECT_EQ(trend.status, status);
      EXPECT_TRUE(trend.rate - trend.rate == 0.0) << "finite: " << trend.rate;
      EXPECT_GE(trend.seconds_left, 0.0);
    }
  }
}

// kesp_read.h: a trend at a pointer not aligned as the struct is, is refused
// by every call, which writes nothing; and so is a misaligned reading.
TEST(TrendState, AMisalignedPointerIsRefusedAndNothingWritten) {
  std::vector<std::uint64_t> room(2 * sizeof(kesp_trend) / sizeof(std::uint64_t));
  auto* const bytes = reinterpret_cast<unsigned char*>(room.data());
  const kesp_trend good = rising_trend();
  for (const std::size_t offset : {std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    ASSERT_NE(offset % alignof(kesp_trend), 0U) << "aligned on this ABI: nothing to refuse";
    auto* const trend = reinterpret_cast<kesp_trend*>(bytes + offset);
    std::memset(bytes, 0xa5, room.size() * sizeof room[0]);
    EXPECT_EQ(kesp_trend_init(trend, sizeof(kesp_trend)), KESP_TREND_INVALID);
    EXPECT_EQ(std::count(bytes, bytes + room.size() * sizeof room[0], 0xa5),
              static_cast<std::ptrdiff_t>(room.size() * sizeof room[0]))
        << "a refused init wrote";
    std::memcpy(bytes + offset, &good, sizeof good);  // a trend moved by a byte copy
    EXPECT_EQ(kesp_trend_add(trend, 56100, 85000, (kSamples + 1) * kInterval), KESP_TREND_INVALID);
    EXPECT_TRUE(same_bytes(bytes + offset, &good)) << "a refused call wrote";

    std::vector<std::uint64_t> reading_room(sizeof(kesp_reading) / sizeof(std::uint64_t) + 1);
    auto* const reading_bytes = reinterpret_cast<unsigned char*>(reading_room.data()) + offset;
    kesp_reading reading{};
    reading.size = sizeof reading;
    reading.temperature = 56100;
    reading.limit = 85000;
    reading.time_ns = (kSamples + 1) * kInterval;
    std::memcpy(reading_bytes, &reading, sizeof reading);
    kesp_trend aligned = good;
    EXPECT_EQ(kesp_trend_add_reading(&aligned, reinterpret_cast<kesp_reading*>(reading_bytes)),
              KESP_TREND_INVALID);
    EXPECT_TRUE(same_bytes(&aligned, &good)) << "a refused call wrote";
  }
}

}  // namespace
