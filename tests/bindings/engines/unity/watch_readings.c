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
  if (argc != 2 || strcmp(argv[1], "--help") == 0) {
    (void)fprintf(argc == 2 ? stdout : stderr, "usage: watch_readings DWELL_NS <READINGS\n");
    return argc == 2 ? 0 : 2;
  }
  struct kesp_watch watch;
  if (kesp_watch_init(&watch, sizeof watch, strtoll(argv[1], NULL, 10)) != KESP_WATCH_NONE) {
    return 1;
  }
  struct kesp_reading reading;
  long long time_ns;
  int status, score, source;
  while (scanf("%d %d %lld %d", &status, &score, &time_ns, &source) == 4) {
    memset(&reading, 0, sizeof reading);
    reading.size = sizeof reading;
    reading.status = status;
    reading.score = score;
    reading.time_ns = time_ns;
    reading.source = source;
    const int event = kesp_watch_add(&watch, &reading);
    if (event > 0) {
      printf("%d %d %d\n", event, watch.status, watch.score);
    }
  }
  return 0;
}
