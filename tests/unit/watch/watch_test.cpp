// SPDX-License-Identifier: Apache-2.0
// The watcher through libkesp_read.so's C interface: what it refuses, and
// its events against the rules of kesp_read.h, judged by a plain model of
// those rules over every trace of the vectors.
#include <gtest/gtest.h>
#include <kesp_read.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "watch_traces.h"

namespace {

using kesp::testing::kMs;
using kesp::testing::WatchSample;
using kesp::testing::WatchTrace;

using kesp::testing::reading_of;

std::int32_t add(kesp_watch* watch, std::int32_t status, std::int32_t score, std::int64_t time) {
  const kesp_reading reading = reading_of({status, score, time});
  return kesp_watch_add(watch, &reading);
}

TEST(Watch, InitRefusesANullStateASizeOutOfBoundsOrANegativeDwellAndWritesNothing) {
  EXPECT_EQ(kesp_watch_init(nullptr, sizeof(kesp_watch), 0), KESP_WATCH_INVALID);
  // Room for the largest size taken, and one byte past it that is never written.
  std::vector<unsigned char> room(KESP_STRUCT_SIZE_MAX + 8, 0xa5);
  auto* watch = reinterpret_cast<kesp_watch*>(room.data());
  const struct {
    std::size_t size;
    std::int64_t dwell;
  } refused[] = {{KESP_WATCH_SIZE_V1 - 1, 0},   {0, 0},
                 {KESP_STRUCT_SIZE_MAX + 1, 0}, {SIZE_MAX, 0},
                 {sizeof(kesp_watch), -1},      {sizeof(kesp_watch), INT64_MIN}};
  for (const auto& row : refused) {
    EXPECT_EQ(kesp_watch_init(watch, row.size, row.dwell), KESP_WATCH_INVALID)
        << row.size << " " << row.dwell;
    for (const unsigned char byte : room) {
      ASSERT_EQ(byte, 0xa5) << "a refused init writes nothing: " << row.size;
    }
  }
  EXPECT_EQ(kesp_watch_init(watch, KESP_STRUCT_SIZE_MAX, 0), KESP_WATCH_NONE);
  EXPECT_EQ(watch->size, KESP_STRUCT_SIZE_MAX);
  EXPECT_EQ(watch->event, KESP_WATCH_NONE);
  EXPECT_EQ(watch->status, -1);
  EXPECT_EQ(watch->score, 0);
  for (std::size_t i = 16 + 240; i < KESP_STRUCT_SIZE_MAX; ++i) {
    ASSERT_EQ(room[i], 0) << "the caller's size is zeroed: byte " << i;
  }
  EXPECT_EQ(room[KESP_STRUCT_SIZE_MAX], 0xa5) << "and not a byte more";
  EXPECT_EQ(add(watch, KESP_STATUS_READING, 4, 0), KESP_WATCH_FIRST);
}

TEST(Watch, AStateNeverInitialisedOrANullReadingIsRefusedAndLeftAlone) {
  kesp_watch zeroed{};
  EXPECT_EQ(add(&zeroed, KESP_STATUS_READING, 5, 0), KESP_WATCH_INVALID);
  EXPECT_EQ(zeroed.event, 0);
  EXPECT_EQ(add(nullptr, KESP_STATUS_READING, 5, 0), KESP_WATCH_INVALID);
  kesp_watch watch;
  kesp_watch_init(&watch, sizeof watch, 0);
  EXPECT_EQ(kesp_watch_add(&watch, nullptr), KESP_WATCH_INVALID);
  EXPECT_EQ(watch.status, -1) << "nothing was taken";
  // A size field overwritten after init: not a watcher of this library's.
  kesp_watch_init(&watch, sizeof watch, 0);
  watch.size = KESP_STRUCT_SIZE_MAX + 1;
  EXPECT_EQ(add(&watch, KESP_STATUS_READING, 5, 0), KESP_WATCH_INVALID);
}

TEST(Watch, RefusedReadingsChangeNothingAndLaterReadingsCarryOn) {
  kesp_watch watch;
  kesp_watch_init(&watch, sizeof watch, 100 * kMs);
  ASSERT_EQ(add(&watch, KESP_STATUS_READING, 3, 1000 * kMs), KESP_WATCH_FIRST);
  kesp_watch before = watch;
  const WatchSample refused[] = {{KESP_STATUS_READING, 4, 999 * kMs},
                                 {KESP_STATUS_MISSING, 0, 999 * kMs},
                                 {KESP_STATUS_READING, 10, 1500 * kMs},
                                 {KESP_STATUS_READING, -3, 1500 * kMs}};
  for (const WatchSample& sample : refused) {
    const kesp_reading reading = reading_of(sample);
    EXPECT_EQ(kesp_watch_add(&watch, &reading), KESP_WATCH_INVALID) << sample.score;
    EXPECT_EQ(std::memcmp(&watch, &before, sizeof watch), 0) << "nothing written";
  }
  EXPECT_EQ(add(&watch, KESP_STATUS_READING, 4, 1000 * kMs), KESP_WATCH_NONE);
  EXPECT_EQ(add(&watch, KESP_STATUS_READING, 4, 1100 * kMs), KESP_WATCH_RISE);
  EXPECT_EQ(watch.score, 4);
}

// The rules of kesp_read.h written out plainly, over the whole history:
// what a watcher should say after each reading of a trace.
struct Expected {
  std::int32_t event;
  std::int32_t status;
  std::int32_t score;
};

std::vector<Expected> model(const WatchTrace& trace) {
  std::vector<Expected> out;
  std::vector<WatchSample> taken;  // since the last change of status
  bool any = false;
  std::int32_t status = -1;
  std::int32_t score = 0;
  std::int64_t last = 0;
  for (const WatchSample& s : trace.samples) {
    const bool reading = s.status == KESP_STATUS_READING;
    if ((reading && (s.score < -2 || s.score > 9)) || (any && s.time_ns < last)) {
      out.push_back({KESP_WATCH_INVALID, status, score});
      continue;
    }
    last = s.time_ns;
    if (!any || s.status != status) {
      out.push_back({any ? KESP_WATCH_STATUS : KESP_WATCH_FIRST, s.status, reading ? s.score : 0});
      any = true;
      status = s.status;
      score = reading ? s.score : 0;
      taken.assign(1, s);
      taken.back().score = score;
      continue;
    }
    taken.push_back(s);
    if (!reading) {
      out.push_back({KESP_WATCH_NONE, status, score});
      continue;
    }
    if (s.score < score) {
      score = s.score;
      out.push_back({KESP_WATCH_DROP, status, score});
      continue;
    }
    // The highest score every reading since one at least a dwell ago reached.
    std::int32_t risen = score;
    for (std::int32_t next = score + 1; next <= s.score; ++next) {
      std::size_t begin = taken.size();
      while (begin > 0 && taken[begin - 1].score >= next) {
        --begin;
      }
      const auto held =
          static_cast<std::uint64_t>(s.time_ns) - static_cast<std::uint64_t>(taken[begin].time_ns);
      if (held < static_cast<std::uint64_t>(trace.dwell_ns)) {
        break;
      }
      risen = next;
    }
    out.push_back({risen > score ? KESP_WATCH_RISE : KESP_WATCH_NONE, status, risen});
    score = risen;
  }
  return out;
}

TEST(Watch, EveryTraceGivesTheEventsOfItsRules) {
  for (const WatchTrace& trace : kesp::testing::watch_traces()) {
    const std::vector<Expected> expected = model(trace);
    kesp_watch watch;
    ASSERT_EQ(kesp_watch_init(&watch, sizeof watch, trace.dwell_ns), KESP_WATCH_NONE);
    int reports = 0;
    for (std::size_t i = 0; i < trace.samples.size(); ++i) {
      const kesp_reading reading = reading_of(trace.samples[i]);
      const std::int32_t event = kesp_watch_add(&watch, &reading);
      ASSERT_EQ(event, expected[i].event) << trace.name << " reading " << i;
      ASSERT_EQ(watch.status, expected[i].status) << trace.name << " reading " << i;
      ASSERT_EQ(watch.score, expected[i].score) << trace.name << " reading " << i;
      reports += event > 0 ? 1 : 0;
    }
    EXPECT_GT(reports, 1) << trace.name << " reports something";
  }
}

TEST(Watch, TheNamedTracesSayWhatTheyAreFor) {
  // Spot checks in the words of the rules, against a fault the model might
  // share: the drop at once, the blip up never reported, the rise after
  // the dwell and not before.
  kesp_watch watch;
  kesp_watch_init(&watch, sizeof watch, 1500 * kMs);
  const std::int64_t t = 1000 * kMs;
  EXPECT_EQ(add(&watch, KESP_STATUS_READING, 5, t), KESP_WATCH_FIRST);
  EXPECT_EQ(add(&watch, KESP_STATUS_READING, 3, t + 100 * kMs), KESP_WATCH_DROP);
  EXPECT_EQ(add(&watch, KESP_STATUS_READING, 9, t + 200 * kMs), KESP_WATCH_NONE);
  EXPECT_EQ(add(&watch, KESP_STATUS_READING, 9, t + 1699 * kMs), KESP_WATCH_NONE);
  EXPECT_EQ(add(&watch, KESP_STATUS_READING, 9, t + 1700 * kMs), KESP_WATCH_RISE);
  EXPECT_EQ(watch.score, 9);
  EXPECT_EQ(add(&watch, KESP_STATUS_MISSING, 0, t + 1800 * kMs), KESP_WATCH_STATUS);
  EXPECT_EQ(watch.score, 0);
  EXPECT_EQ(watch.status, KESP_STATUS_MISSING);
  EXPECT_EQ(add(&watch, KESP_STATUS_MISSING, 0, t + 1900 * kMs), KESP_WATCH_NONE);
  EXPECT_EQ(add(&watch, KESP_STATUS_READING, 7, t + 2000 * kMs), KESP_WATCH_STATUS);
  EXPECT_EQ(watch.score, 7);
}

}  // namespace
