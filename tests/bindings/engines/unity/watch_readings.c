/* SPDX-License-Identifier: Apache-2.0 */
/* The C watcher on readings given one a line on standard input ("status
 * score time_ns source"), with the rise dwell given in nanoseconds: one line a
 * report, "event status score", as the bindings' checks print theirs.
 * Usage: watch_readings DWELL_NS <READINGS */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kesp_read.h"

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    printf("usage: watch_readings DWELL_NS <READINGS\n");
    return 0;
  }
  char* end = NULL;
  const long long dwell = argc == 2 ? strtoll(argv[1], &end, 10) : -1;
  struct kesp_watch watch;
  if (dwell < 0 || end == argv[1] || *end != '\0' ||
      kesp_watch_init(&watch, sizeof watch, dwell) != KESP_WATCH_NONE) {
    (void)fprintf(stderr, "usage: watch_readings DWELL_NS <READINGS\n");
    return 2;
  }
  char line[128];
  while (fgets(line, sizeof line, stdin) != NULL) {
    char* at = line;
    struct kesp_reading reading;
    memset(&reading, 0, sizeof reading);
    reading.size = sizeof reading;
    reading.status = (int32_t)strtol(at, &at, 10);
    reading.score = (int32_t)strtol(at, &at, 10);
    reading.time_ns = strtoll(at, &at, 10);
    reading.source = (int32_t)strtol(at, &at, 10);
    const int32_t event = kesp_watch_add(&watch, &reading);
    if (event > 0) {
      printf("%d %d %d\n", (int)event, (int)watch.status, (int)watch.score);
    }
  }
  return 0;
}
