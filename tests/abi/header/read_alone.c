/* SPDX-License-Identifier: Apache-2.0 */
/* Includes the companion library's header alone, from the source tree, and
 * prints the sizes and the offsets that bindings marshal by. Compiled as
 * C99 and as C++ by header_test.sh. */
#include <kesp_read.h>
#include <stdio.h>

int main(void) {
  printf("reading %d %d %d %d %d sources %d %d\n", (int)sizeof(struct kesp_reading),
         (int)offsetof(struct kesp_reading, time_ns), (int)offsetof(struct kesp_reading, source),
         (int)offsetof(struct kesp_reading, platform_status),
         (int)offsetof(struct kesp_reading, platform_headroom), (int)sizeof(struct kesp_sources),
         (int)offsetof(struct kesp_sources, state));
  printf("trend %d %d %d watch %d %d %d\n", (int)sizeof(struct kesp_trend),
         (int)offsetof(struct kesp_trend, seconds_left), (int)offsetof(struct kesp_trend, state),
         (int)sizeof(struct kesp_watch), (int)offsetof(struct kesp_watch, score),
         (int)offsetof(struct kesp_watch, state));
  return 0;
}
