/* SPDX-License-Identifier: Apache-2.0 */
/* Reads the sources as an app would, through libkesp_read.so: inits a
 * state, reads it, and prints each reading that differs from the one
 * before as one line:
 *   source=S status=T entry=E error=N score=C platform_status=P platform_headroom=H
 * (H to two decimals, or nan). With --reads N --hz F it reads N times,
 * each read at its own time on CLOCK_MONOTONIC, F a second from the
 * first, as a frame loop paces itself; a late wake-up is not made up.
 * With --lines L it stops once it has printed L lines. Each line is
 * flushed as it is printed, for a test that waits for it.
 * Exits 0, 1 when the state could not be made or a read was refused,
 * 2 for a bad command line. */
/* POSIX for clock_nanosleep. */
/* NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp) */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <kesp_read.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static const char kUsage[] =
    "usage: kesp_print_sources [--driver-only | --platform-only] [--zone TYPE LIMIT]\n"
    "                          [--reads N --hz F] [--lines L]\n"
    "Reads kesp_sources_read() N times (default 1), F a second, and prints each\n"
    "reading that differs from the one before in one line.\n";

static int refuse(const char* what, const char* value) {
  (void)fprintf(stderr, "kesp_print_sources: %s: %s (--help for usage)\n", what, value);
  return 2;
}

static int whole(const char* text, long low, long high, long* value) {
  char* end = NULL;
  errno = 0;
  *value = strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && *value >= low && *value <= high;
}

static void line_of(const struct kesp_reading* reading, char* line, size_t size) {
  char headroom[32];
  if (isnan(reading->platform_headroom)) {
    (void)snprintf(headroom, sizeof headroom, "nan");
  } else {
    (void)snprintf(headroom, sizeof headroom, "%.2f", reading->platform_headroom);
  }
  (void)snprintf(line, size,
                 "source=%d status=%d entry=%d error=%d score=%d platform_status=%d "
                 "platform_headroom=%s",
                 (int)reading->source, (int)reading->status, (int)reading->entry,
                 (int)reading->error, (int)reading->score, (int)reading->platform_status, headroom);
}

int main(int argc, char** argv) {
  int32_t flags = KESP_SOURCES_DEFAULT;
  const char* zone_type = NULL;
  long zone_limit = 0;
  long reads = 1;
  long hz = 60;
  long lines = 0;
  long printed = 0;
  struct kesp_sources sources;
  struct timespec next;
  char last[256] = "";
  long n;
  int at;
  for (at = 1; at < argc; ++at) {
    const int has_value = at + 1 < argc;
    if (strcmp(argv[at], "--help") == 0) {
      (void)fputs(kUsage, stdout);
      return 0;
    }
    if (strcmp(argv[at], "--driver-only") == 0) {
      flags = KESP_SOURCES_DRIVER;
    } else if (strcmp(argv[at], "--platform-only") == 0) {
      flags = KESP_SOURCES_PLATFORM;
    } else if (strcmp(argv[at], "--zone") == 0 && at + 2 < argc) {
      zone_type = argv[++at];
      if (!whole(argv[++at], -2147483647L - 1, 2147483647L, &zone_limit)) {
        return refuse("--zone needs TYPE and a limit in m degrees C", argv[at]);
      }
      flags |= KESP_SOURCES_ZONE;
    } else if (strcmp(argv[at], "--reads") == 0 && has_value) {
      if (!whole(argv[++at], 1, 1000000, &reads)) {
        return refuse("--reads needs a count from 1", argv[at]);
      }
    } else if (strcmp(argv[at], "--lines") == 0 && has_value) {
      if (!whole(argv[++at], 1, 1000000, &lines)) {
        return refuse("--lines needs a count from 1", argv[at]);
      }
    } else if (strcmp(argv[at], "--hz") == 0 && has_value) {
      if (!whole(argv[++at], 1, 1000, &hz)) {
        return refuse("--hz needs a rate from 1 to 1000", argv[at]);
      }
    } else {
      return refuse("not an option, or one without its value", argv[at]);
    }
  }
  if (kesp_sources_init(&sources, sizeof sources, flags, zone_type, (int32_t)zone_limit) != 0) {
    (void)fprintf(stderr, "kesp_print_sources: kesp_sources_init refused its arguments\n");
    return 1;
  }
  (void)clock_gettime(CLOCK_MONOTONIC, &next);
  for (n = 0; n < reads && (lines == 0 || printed < lines); ++n) {
    struct kesp_reading reading;
    char line[256];
    if (n > 0) {
      /* The n-th read's time, counted from the first, so that late wake-ups do
       * not add up. */
      next.tv_nsec += 1000000000L / hz;
      if (next.tv_nsec >= 1000000000L) {
        next.tv_nsec -= 1000000000L;
        ++next.tv_sec;
      }
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL) == EINTR) {
      }
    }
    memset(&reading, 0, sizeof reading);
    if (kesp_sources_read(&sources, &reading, sizeof reading) == KESP_STATUS_INVALID) {
      (void)fprintf(stderr, "kesp_print_sources: kesp_sources_read refused the state\n");
      kesp_sources_close(&sources);
      return 1;
    }
    line_of(&reading, line, sizeof line);
    if (strcmp(line, last) != 0) {
      (void)puts(line);
      (void)fflush(stdout);
      ++printed;
      (void)snprintf(last, sizeof last, "%s", line);
    }
  }
  kesp_sources_close(&sources);
  return 0;
}
