/* SPDX-License-Identifier: Apache-2.0 */
/* Built as strict C99 with warnings as errors against the installed
 * companion library: prints kesp_read()'s status and score, then whether a
 * trend takes the reading. */
#include <kesp_read.h>
#include <stdio.h>

int main(void) {
  struct kesp_reading reading;
  struct kesp_trend trend;
  const int32_t status = kesp_read(&reading, sizeof reading);
  printf("%d %d\n", (int)status, (int)reading.score);
  kesp_trend_init(&trend, sizeof trend);
  printf("%d\n", (int)kesp_trend_add_reading(&trend, &reading));
  return 0;
}
