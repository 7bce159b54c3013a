// SPDX-License-Identifier: Apache-2.0
#include "kesp_core/headroom_score.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kesp {
namespace {

// Scores by bucket. The buckets could be turned into scores by arithmetic,
// but the table is what gets tuned, so it stays a table.
constexpr std::int32_t score_table[12] = {-2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

constexpr std::int64_t kMultiplier = 250;
constexpr std::int64_t kDivisor = 1000;
constexpr std::int64_t kUpperClamp = 5000;
constexpr std::int64_t kLowerClamp = -1000;
constexpr std::int64_t kOffset = 1000;
constexpr std::int64_t kBucketWidth = 500;
// Only a scaled headroom of exactly kUpperClamp reaches this bucket; it
// belongs with the one below it, and the table has no entry for it.
constexpr std::int64_t kFoldedBucket = 12;
constexpr std::int64_t kTopBucket = 11;

static_assert(sizeof(score_table) / sizeof(score_table[0]) == kTopBucket + 1,
              "one score per bucket");
static_assert((kUpperClamp + kOffset) / kBucketWidth == kFoldedBucket,
              "the upper clamp is the only way into the folded bucket");

}  // namespace

std::int32_t headroom_to_score(std::int32_t temperature, std::int32_t limit) {
  // Both readings are non-negative, so the difference fits in 32 bits.
  const std::int32_t headroom = limit - temperature;
  // The product is formed in 64 bits: any headroom two readings can give
  // scales without overflow, and where a 32-bit product would fit (a
  // headroom of at most 8,589,934 either way) the result is the same.
  // Division truncates toward zero, which makes the band of score 0 three
  // units wider than its neighbours.
  const std::int64_t scaled =
      std::clamp(std::int64_t{headroom} * kMultiplier / kDivisor, kLowerClamp, kUpperClamp);
  std::int64_t bucket = (scaled + kOffset) / kBucketWidth;
  if (bucket == kFoldedBucket) {
    bucket = kTopBucket;
  }
  return score_table[static_cast<std::size_t>(bucket)];
}

}  // namespace kesp
