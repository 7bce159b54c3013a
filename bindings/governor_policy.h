/* SPDX-License-Identifier: Apache-2.0 */
/* The sample governors' one policy, the one docs/reading.md's C and Kotlin
 * governors state: the Unity sample (engines.py generates its C# from
 * here), the Unreal plugin's governor (packed with this file) and the test
 * app (tests/tools/app) all follow it, and the test governor.one_policy
 * holds each to it.
 *
 * Levels go from 0, the lowest, to KESP_GOVERNOR_LEVELS - 1. A reading
 * scored at or below KESP_GOVERNOR_LOWEST_SCORE asks for level 0; else,
 * while the trend rises, a limit fewer than KESP_GOVERNOR_NEAR_LEAD_S
 * seconds away asks for level 1, fewer than KESP_GOVERNOR_FAR_LEAD_S for
 * level 2; else the highest level. A lower level is taken at once; a
 * higher one a step at a time, each KESP_GOVERNOR_RISE_DWELL_S seconds or
 * more after the last change. Without a reading the level stays. */
#ifndef KESP_GOVERNOR_POLICY_H
#define KESP_GOVERNOR_POLICY_H

/* One figure a line, as generators read them: ^#define KESP_GOVERNOR_(\w+) (.+)$ */
/* clang-format off */
#define KESP_GOVERNOR_LEVELS 4
/* The frame-rate samples' rate of each level, lowest first. */
#define KESP_GOVERNOR_RATES {30, 40, 50, 60}
#define KESP_GOVERNOR_LOWEST_SCORE 1
#define KESP_GOVERNOR_NEAR_LEAD_S 30
#define KESP_GOVERNOR_FAR_LEAD_S 120
#define KESP_GOVERNOR_RISE_DWELL_S 10
/* clang-format on */

#endif /* KESP_GOVERNOR_POLICY_H */
