/* SPDX-License-Identifier: Apache-2.0 */
/* Built as strict C99 with warnings as errors: the header must compile as C
 * and declare kesp_score with C linkage, or this does not link. Prints the
 * score, then the version the header declares. */
#include <kesp.h>
#include <stdint.h>
#include <stdio.h>

int main(void) {
  int32_t (*score)(void) = kesp_score;
  printf("%d\n", (int)score());
  printf("%d.%d.%d\n", KESP_VERSION_MAJOR, KESP_VERSION_MINOR, KESP_VERSION_PATCH);
  return 0;
}
