/* Built as strict C99 with warnings as errors: the header must compile as C
 * and declare kesp_score with C linkage, or this does not link. */
#include <kesp.h>
#include <stdint.h>
#include <stdio.h>

int main(void) {
  int32_t (*score)(void) = kesp_score;
  printf("%d\n", (int)score());
  return 0;
}
