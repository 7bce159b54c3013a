// SPDX-License-Identifier: Apache-2.0
// Headroom to score, in-process: the arithmetic against every edge of the
// bands table, which is written once in score_bands.h, and past the edges
// where the arithmetic has steps of its own (the truncation toward zero, the
// folded top bucket, a product past 32 bits, the extremes).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "entry_texts.h"
#include "kesp_core/headroom_score.h"
#include "kesp_core/score_bands.h"

namespace {

using kesp::kScoreBands;

constexpr std::int64_t kMax = INT32_MAX;
constexpr std::int64_t kTypicalLimit = 85000;

// Each headroom as two pairs of readings: against a driver's usual limit
// where the readings allow it, and with the smaller reading at 0.
void expect_band_score(std::int64_t headroom) {
  const int expected = kesp_tests::band_score(headroom);
  ASSERT_NE(expected, -100) << "no band holds headroom " << headroom;
  if (kTypicalLimit - headroom >= 0 && kTypicalLimit - headroom <= kMax) {
    const auto temperature = static_cast<std::int32_t>(kTypicalLimit - headroom);
    EXPECT_EQ(kesp::headroom_to_score(temperature, kTypicalLimit), expected)
        << "temperature " << temperature << ", limit " << kTypicalLimit;
  }
  const auto temperature = static_cast<std::int32_t>(headroom >= 0 ? 0 : -headroom);
  const auto limit = static_cast<std::int32_t>(headroom >= 0 ? headroom : 0);
  EXPECT_EQ(kesp::headroom_to_score(temperature, limit), expected)
      << "temperature " << temperature << ", limit " << limit;
}

TEST(HeadroomToScore, BandsMeetWithoutGapsAcrossEveryHeadroom) {
  ASSERT_EQ(kScoreBands[0].lowest, -kMax);
  for (std::size_t i = 1; i < std::size(kScoreBands); ++i) {
    EXPECT_EQ(std::int64_t{kScoreBands[i].lowest}, std::int64_t{kScoreBands[i - 1].highest} + 1)
        << "band " << i;
    EXPECT_EQ(kScoreBands[i].score, kScoreBands[i - 1].score + 1) << "band " << i;
  }
  EXPECT_EQ(std::end(kScoreBands)[-1].highest, kMax);
}

TEST(HeadroomToScore, AgreesWithEveryEdgeOfTheBands) {
  for (const kesp::ScoreBand& band : kScoreBands) {
    expect_band_score(band.lowest);
    expect_band_score(band.highest);
  }
}

TEST(HeadroomToScore, AgreesWithTheBandsPastTheirEdges) {
  // 20000 scales to the upper clamp itself, the one way into the bucket
  // past the table's end; 8589934 is the last headroom whose product with
  // the multiplier fits 32 bits.
  for (const std::int64_t headroom :
       {std::int64_t{0}, std::int64_t{19999}, std::int64_t{20000}, std::int64_t{20001},
        std::int64_t{-4004}, std::int64_t{-4005}, std::int64_t{8589934}, std::int64_t{8589935},
        std::int64_t{-8589934}, std::int64_t{-8589935}}) {
    expect_band_score(headroom);
  }
  EXPECT_EQ(kesp::headroom_to_score(INT32_MAX, INT32_MAX), 0);
  EXPECT_EQ(kesp::headroom_to_score(0, 0), 0);
}

}  // namespace
