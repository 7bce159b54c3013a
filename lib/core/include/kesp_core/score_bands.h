// SPDX-License-Identifier: Apache-2.0
// The score of each band of headroom, limit minus temperature, in the
// driver's unit: the one place the bands are written down. headroom_to_score
// computes them step by step; the tests, the fuzz reference and the other
// languages' bindings read them from here.
//
// One band a line, lowest score first, as
//   {score, lowest headroom, highest headroom},
// both ends included; the bands meet without a gap, the first starts at the
// lowest headroom two readings of zero or more can give and the last ends at
// the highest. Generators read the rows with the pattern
//   ^ *\{(-?[0-9]+), (-?[0-9]+), (-?[0-9]+)\},
#ifndef KESP_CORE_SCORE_BANDS_H
#define KESP_CORE_SCORE_BANDS_H

#include <cstdint>

namespace kesp {

struct ScoreBand {
  std::int32_t score;
  std::int32_t lowest;   // headroom, included
  std::int32_t highest;  // headroom, included
};

// clang-format off
inline constexpr ScoreBand kScoreBands[] = {
    {-2, -2147483647, -2004},
    {-1, -2003, -4},
    {0, -3, 1999},
    {1, 2000, 3999},
    {2, 4000, 5999},
    {3, 6000, 7999},
    {4, 8000, 9999},
    {5, 10000, 11999},
    {6, 12000, 13999},
    {7, 14000, 15999},
    {8, 16000, 17999},
    {9, 18000, 2147483647},
};
// clang-format on

}  // namespace kesp

#endif  // KESP_CORE_SCORE_BANDS_H
