/* SPDX-License-Identifier: Apache-2.0 */
/* Asks kesp_available() once, as an app asks at start, and prints the answer
 * as every binding's reader of tests/abi/sources/available_test.sh prints
 * it: "available=true|false source=N".
 * Usage: print_available */
#include <stdio.h>
#include <string.h>

#include "kesp_read.h"

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    printf("usage: print_available\nPrints whether kesp answers, and from which source.\n");
    return 0;
  }
  if (argc != 1) {
    (void)fprintf(stderr, "usage: print_available\n");
    return 2;
  }
  const int32_t source = kesp_available();
  printf("available=%s source=%d\n", source != KESP_SOURCE_NONE ? "true" : "false", (int)source);
  return 0;
}
