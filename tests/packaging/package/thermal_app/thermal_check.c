/* SPDX-License-Identifier: Apache-2.0 */
/* An app's thermal check, run by its ctest on a simulated device:
 *   thermal_check score N              kesp_read() gives score N
 *   thermal_check source S N           kesp_sources_read() gives score N from
 *                                      source S (driver, headroom, status)
 *   thermal_check seen MS VALUE...     over MS milliseconds, a reading every
 *                                      5 ms goes through the VALUEs in turn
 *                                      (a score, or none for no reading)
 * Exits 0 when it holds, else 1 with what it saw. */
#define _POSIX_C_SOURCE 200809L
#include <kesp_read.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int sample(void) {
  struct kesp_reading reading;
  return kesp_read(&reading, sizeof reading) == KESP_STATUS_READING ? (int)reading.score : -100;
}

static const char* source_name(int32_t source) {
  switch (source) {
    case KESP_SOURCE_DRIVER:
      return "driver";
    case KESP_SOURCE_PLATFORM_HEADROOM:
      return "headroom";
    case KESP_SOURCE_PLATFORM_STATUS:
      return "status";
    default:
      return "none";
  }
}

static int from_sources(const char* source, const char* score) {
  struct kesp_sources sources;
  struct kesp_reading reading;
  char value[16];
  if (kesp_sources_init(&sources, sizeof sources, KESP_SOURCES_DEFAULT, NULL, 0) != 0) {
    fprintf(stderr, "thermal_check: no sources state\n");
    return 1;
  }
  kesp_sources_read(&sources, &reading, sizeof reading);
  kesp_sources_close(&sources);
  snprintf(value, sizeof value, "%d", (int)reading.score);
  if (strcmp(source_name(reading.source), source) == 0 && strcmp(value, score) == 0) {
    return 0;
  }
  fprintf(stderr, "thermal_check: score %s from %s, not %s from %s\n", value,
          source_name(reading.source), score, source);
  return 1;
}

static void name(int value, char* text, size_t size) {
  if (value == -100) {
    snprintf(text, size, "none");
  } else {
    snprintf(text, size, "%d", value);
  }
}

int main(int argc, char** argv) {
  char seen[512] = "";
  char wanted[512] = "";
  char value[16];
  int previous = -1000;
  struct timespec start;
  struct timespec now;
  long elapsed_ms = 0;
  int k;
  const struct timespec pause = {0, 5000000};
  if (argc == 3 && strcmp(argv[1], "score") == 0) {
    name(sample(), value, sizeof value);
    if (strcmp(value, argv[2]) == 0) {
      return 0;
    }
    fprintf(stderr, "thermal_check: score %s, not %s\n", value, argv[2]);
    return 1;
  }
  if (argc == 4 && strcmp(argv[1], "source") == 0) {
    return from_sources(argv[2], argv[3]);
  }
  if (argc < 4 || strcmp(argv[1], "seen") != 0) {
    fprintf(stderr, "usage: thermal_check score N | source S N | seen MS VALUE...\n");
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (elapsed_ms < atol(argv[2])) {
    const int score = sample();
    if (score != previous && strlen(seen) + sizeof value < sizeof seen) {
      name(score, value, sizeof value);
      strcat(seen, seen[0] ? " " : "");
      strcat(seen, value);
      previous = score;
    }
    nanosleep(&pause, NULL);
    clock_gettime(CLOCK_MONOTONIC, &now);
    elapsed_ms = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
  }
  for (k = 3; k < argc && strlen(wanted) + strlen(argv[k]) + 2 < sizeof wanted; ++k) {
    strcat(wanted, k > 3 ? " " : "");
    strcat(wanted, argv[k]);
  }
  if (strcmp(seen, wanted) == 0) {
    return 0;
  }
  fprintf(stderr, "thermal_check: saw %s, not %s\n", seen, wanted);
  return 1;
}
