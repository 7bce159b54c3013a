// Headroom to score, in-process: each band's edges, the truncation toward
// zero around 0, both clamps, the folded top bucket and the extremes that
// two readings can give.
#include <gtest/gtest.h>

#include <cstdint>

#include "kesp_core/headroom_score.h"

namespace {

constexpr std::int32_t kMax = INT32_MAX;

struct MappingCase {
  std::int32_t temperature;
  std::int32_t limit;
  int score;
};

// By headroom, limit minus temperature, as the documented bands give it.
const MappingCase kMappingCases[] = {
    // The band of 0 is three units wider below: -3 scales to 0, -4 to -1.
    {85000, 85000, 0},
    {85003, 85000, 0},
    {85004, 85000, -1},
    {0, 1999, 0},
    {0, 2000, 1},
    // Every band from 1 to 8 at both edges.
    {0, 3999, 1},
    {0, 4000, 2},
    {0, 5999, 2},
    {0, 6000, 3},
    {0, 7999, 3},
    {0, 8000, 4},
    {0, 9999, 4},
    {0, 10000, 5},
    {0, 11999, 5},
    {0, 12000, 6},
    {0, 13999, 6},
    {0, 14000, 7},
    {0, 15999, 7},
    {0, 16000, 8},
    {0, 17999, 8},
    {0, 18000, 9},
    // 20000 scales to the upper clamp itself, the one way into the bucket
    // past the table's end: it folds into the top score.
    {0, 19999, 9},
    {0, 20000, 9},
    {0, 20001, 9},
    // Below: -1 down to -2003, then -2 at -2004 and beyond.
    {2003, 0, -1},
    {2004, 0, -2},
    {4004, 0, -2},
    {4005, 0, -2},
    // Where a 32-bit product of headroom and multiplier would stop fitting,
    // and the extremes.
    {0, 8589934, 9},
    {0, 8589935, 9},
    {8589934, 0, -2},
    {8589935, 0, -2},
    {0, kMax, 9},
    {kMax, 0, -2},
    {kMax, kMax, 0},
    {0, 0, 0},
};

TEST(HeadroomToScore, EachBandEdgeGivesItsScore) {
  for (const MappingCase& c : kMappingCases) {
    EXPECT_EQ(kesp::headroom_to_score(c.temperature, c.limit), c.score)
        << "temperature " << c.temperature << ", limit " << c.limit;
  }
}

}  // namespace
