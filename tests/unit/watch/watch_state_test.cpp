// SPDX-License-Identifier: Apache-2.0
// The watcher's state as hostile input: it is the caller's memory, so a
// call must refuse any field that no call leaves there, and a watcher at a
// pointer that is not aligned as the struct is, and write nothing either way.
#include <gtest/gtest.h>
#include <kesp_read.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kesp_core/watch.h"
#include "state_corruption.h"
#include "watch_traces.h"

namespace {

using kesp::WatchState;
using kesp::testing::kMs;

std::int32_t add(kesp_watch* watch, std::int32_t score, std::int64_t time) {
  kesp_reading reading{};
  reading.size = sizeof reading;
  reading.status = KESP_STATUS_READING;
  reading.score = score;
  reading.time_ns = time;
  return kesp_watch_add(watch, &reading);
}

// A watcher that reported 3 and has held 7 for 200 ms of its 1 s dwell:
// the runs of -2 to 7 are held, begun at two times.
kesp_watch dwelling_watch() {
  kesp_watch watch;
  kesp_watch_init(&watch, sizeof watch, 1000 * kMs);
  add(&watch, 3, 0);
  add(&watch, 7, 100 * kMs);
  add(&watch, 7, 200 * kMs);
  return watch;
}

using kesp_tests::corrupt;
using kesp_tests::Corruption;

constexpr std::size_t since(std::size_t score_index) {
  return offsetof(WatchState, held_since) + score_index * sizeof(std::int64_t);
}

// Each field that a call reads back, with values the calls never leave in
// it. Score index 9 is score 7, the highest held; 10 is the first not held.
const Corruption kCorruptions[] = {
    corrupt("held: a bit past the scores", offsetof(WatchState, held), std::uint32_t{0x13ff}),
    corrupt("held: every bit", offsetof(WatchState, held), UINT32_MAX),
    corrupt("held: a score's run without the one below", offsetof(WatchState, held),
            std::uint32_t{0x3fe}),
    corrupt("score below the bands", offsetof(WatchState, score), std::int32_t{-3}),
    corrupt("score above the bands", offsetof(WatchState, score), std::int32_t{10}),
    corrupt("score INT32_MIN", offsetof(WatchState, score), INT32_MIN),
    corrupt("score INT32_MAX", offsetof(WatchState, score), INT32_MAX),
    corrupt("dwell negative", offsetof(WatchState, dwell_ns), std::int64_t{-1}),
    corrupt("dwell INT64_MIN", offsetof(WatchState, dwell_ns), INT64_MIN),
    corrupt("has_reading 2", offsetof(WatchState, has_reading), std::uint8_t{2}),
    corrupt("has_reading 255", offsetof(WatchState, has_reading), std::uint8_t{255}),
    corrupt("a run begun after the latest reading", since(9), INT64_MAX),
    corrupt("a run begun before the run below it", since(9), INT64_MIN),
    corrupt("the lowest run begun after those above", since(0), 150 * kMs),
    corrupt("last_ns before a run began", offsetof(WatchState, last_ns), INT64_MIN),
};

TEST(WatchState, AFieldNoCallLeavesIsRefusedAndNothingWritten) {
  const kesp_watch good = dwelling_watch();
  ASSERT_EQ(good.score, 3);
  for (const Corruption& c : kCorruptions) {
    SCOPED_TRACE(c.field);
    kesp_watch watch = good;
    c.apply(watch.state);
    const kesp_watch before = watch;
    EXPECT_EQ(add(&watch, 9, 300 * kMs), KESP_WATCH_INVALID);
    EXPECT_EQ(std::memcmp(&watch, &before, sizeof watch), 0) << "a refused call wrote";
  }
}

// The status is the caller's code, any value, and the runs not held are not
// read: the watcher goes on by its rules.
TEST(WatchState, FieldsAnyValueOfWhichCallsCanLeaveGoOn) {
  const kesp_watch good = dwelling_watch();
  const Corruption any[] = {corrupt("status", offsetof(WatchState, status), INT32_MIN),
                            corrupt("a run not held", since(10), INT64_MAX)};
  for (const Corruption& c : any) {
    SCOPED_TRACE(c.field);
    kesp_watch watch = good;
    c.apply(watch.state);
    const std::int32_t event = add(&watch, 9, 300 * kMs);
    EXPECT_TRUE(event == KESP_WATCH_NONE || event == KESP_WATCH_STATUS) << event;
    EXPECT_GE(watch.score, -2);
    EXPECT_LE(watch.score, 9);
  }
}

// kesp_read.h: a watcher at a pointer not aligned as the struct is, is
// refused by every call, which writes nothing; and so is a misaligned reading.
TEST(WatchState, AMisalignedPointerIsRefusedAndNothingWritten) {
  std::vector<std::uint64_t> room(2 * sizeof(kesp_watch) / sizeof(std::uint64_t));
  auto* const bytes = reinterpret_cast<unsigned char*>(room.data());
  const std::size_t room_size = room.size() * sizeof room[0];
  const kesp_watch good = dwelling_watch();
  for (const std::size_t offset : {std::size_t{1}, std::size_t{4}}) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    ASSERT_NE(offset % alignof(kesp_watch), 0U) << "aligned on this ABI: nothing to refuse";
    auto* const watch = reinterpret_cast<kesp_watch*>(bytes + offset);
    std::memset(bytes, 0xa5, room_size);
    EXPECT_EQ(kesp_watch_init(watch, sizeof(kesp_watch), 0), KESP_WATCH_INVALID);
    EXPECT_EQ(std::count(bytes, bytes + room_size, 0xa5), static_cast<std::ptrdiff_t>(room_size))
        << "a refused init wrote";
    std::memcpy(bytes + offset, &good, sizeof good);  // a watcher moved by a byte copy
    EXPECT_EQ(add(watch, 9, 300 * kMs), KESP_WATCH_INVALID);
    EXPECT_EQ(std::memcmp(bytes + offset, &good, sizeof good), 0) << "a refused call wrote";

    std::vector<std::uint64_t> reading_room(sizeof(kesp_reading) / sizeof(std::uint64_t) + 1);
    auto* const reading_bytes = reinterpret_cast<unsigned char*>(reading_room.data()) + offset;
    kesp_reading reading{};
    reading.size = sizeof reading;
    reading.score = 9;
    reading.time_ns = 300 * kMs;
    std::memcpy(reading_bytes, &reading, sizeof reading);
    kesp_watch aligned = good;
    EXPECT_EQ(kesp_watch_add(&aligned, reinterpret_cast<kesp_reading*>(reading_bytes)),
              KESP_WATCH_INVALID);
    EXPECT_EQ(std::memcmp(&aligned, &good, sizeof good), 0) << "a refused call wrote";
  }
}

}  // namespace
