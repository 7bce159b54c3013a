/* SPDX-License-Identifier: Apache-2.0 */
/* Includes the public header alone, from the source tree, and prints the
 * version it declares. Compiled as C99 and as C++ by header_test.sh; the
 * package test links a consumer that calls kesp_score. */
#include <kesp.h>
#include <stdio.h>

int main(void) {
  printf("%d.%d.%d\n", KESP_VERSION_MAJOR, KESP_VERSION_MINOR, KESP_VERSION_PATCH);
  return 0;
}
