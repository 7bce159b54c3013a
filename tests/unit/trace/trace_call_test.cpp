// SPDX-License-Identifier: Apache-2.0
// The system trace through libkesp_read.so's C interface on the build host,
// which has no libandroid.so: init refuses what it cannot take and writes
// nothing, every call on a state it did not make (or closed) is INVALID, a
// reading or trend it cannot read is INVALID, and a state of a host without
// the counters says UNSUPPORTED; errno is the caller's throughout.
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

TEST(TraceCall, InitRefusesWhatItCannotTakeAndWritesNothing) {
  std::vector<std::uint64_t> room((KESP_STRUCT_SIZE_MAX + 64) / sizeof(std::uint64_t));
  auto* const bytes = reinterpret_cast<unsigned char*>(room.data());
  struct Refused {
    const char* what;
    std::size_t offset;
    std::size_t size;
  };
  const Refused refused[] = {
      {"a size below the first version's", 0, KESP_TRACE_SIZE_V1 - 1},
      {"a size above the bound", 0, KESP_STRUCT_SIZE_MAX + 1},
      {"a size that is no sizeof", 0, SIZE_MAX},
      {"a misaligned state", alignof(kesp_trace) > 1 ? 4 : 0, KESP_TRACE_SIZE_V1},
  };
  for (const Refused& r : refused) {
    if (r.offset % alignof(kesp_trace) == 0 && r.size == KESP_TRACE_SIZE_V1) {
      continue;  // aligned enough on this ABI
    }
    SCOPED_TRACE(r.what);
    std::memset(bytes, kUntouched, room.size() * sizeof room[0]);
    EXPECT_EQ(kesp_trace_init(reinterpret_cast<kesp_trace*>(bytes + r.offset), r.size), 0);
    for (std::size_t at = 0; at < room.size() * sizeof room[0]; ++at) {
      ASSERT_EQ(bytes[at], kUntouched) << "byte " << at;
    }
  }
  EXPECT_EQ(kesp_trace_init(nullptr, sizeof(kesp_trace)), 0);
}

TEST(TraceCall, WhatACallCannotReadIsInvalidAndAHostWithoutCountersUnsupported) {
  kesp_reading reading{};
  ASSERT_NE(kesp_read(&reading, sizeof reading), KESP_STATUS_INVALID);
  kesp_trend trend{};
  ASSERT_EQ(kesp_trend_init(&trend, sizeof trend), KESP_TREND_TOO_FEW);
  kesp_trend small_trend = trend;
  small_trend.size = KESP_TREND_SIZE_V1 - 1;
  std::vector<std::uint64_t> room(2 * sizeof(kesp_reading) / sizeof(std::uint64_t));
  const auto* const misaligned_reading =
      reinterpret_cast<const kesp_reading*>(reinterpret_cast<unsigned char*>(room.data()) + 4);

  kesp_trace trace;
  errno = EDOM;
  EXPECT_EQ(kesp_trace_init(&trace, sizeof trace), 0) << "the build host has no libandroid.so";
  EXPECT_EQ(errno, EDOM);
  EXPECT_EQ(trace.size, sizeof trace);
  EXPECT_EQ(trace.supported, 0);
  kesp_trace never_made;
  std::memset(&never_made, kUntouched, sizeof never_made);
  never_made.size = sizeof never_made;
  kesp_trace closed;
  (void)kesp_trace_init(&closed, sizeof closed);
  kesp_trace_close(&closed);
  kesp_trace_close(&closed);  // a second close is harmless
  kesp_trace_close(nullptr);

  struct Call {
    const char* what;
    kesp_trace* trace;
    const kesp_reading* reading;
    const kesp_trend* trend;
    std::int32_t answer;
  };
  const Call calls[] = {
      {"a null state", nullptr, &reading, &trend, KESP_TRACE_INVALID},
      {"a state never made", &never_made, &reading, &trend, KESP_TRACE_INVALID},
      {"a closed state", &closed, &reading, &trend, KESP_TRACE_INVALID},
      {"a null reading", &trace, nullptr, &trend, KESP_TRACE_INVALID},
      {"a misaligned reading", &trace, alignof(kesp_reading) > 4 ? misaligned_reading : nullptr,
       nullptr, KESP_TRACE_INVALID},
      {"a trend of a size below the first version's", &trace, &reading, &small_trend,
       KESP_TRACE_INVALID},
      {"a reading and its trend, without counters", &trace, &reading, &trend,
       KESP_TRACE_UNSUPPORTED},
      {"a reading alone, without counters", &trace, &reading, nullptr, KESP_TRACE_UNSUPPORTED},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.what);
    errno = EDOM;
    EXPECT_EQ(kesp_trace_reading(call.trace, call.reading, call.trend), call.answer);
    EXPECT_EQ(errno, EDOM);
  }
  kesp_trace_close(&trace);
  EXPECT_EQ(kesp_trace_reading(&trace, &reading, nullptr), KESP_TRACE_INVALID);
}

}  // namespace
