/* SPDX-License-Identifier: Apache-2.0 */
/* The trend end to end, as an app runs it: kesp_read() about ten times a
 * second under `kesp-simulate --replay` of a straight ramp, each reading fed
 * to a trend. From the ramp's start, rate and limit it knows the true
 * seconds left at each reading's time, and prints how many estimates lie
 * within 15 % or 2 s of the truth, of the readings whose true value is
 * between 20 and 300 s once the ramp has risen 4 degrees; exits 0 when at
 * least PERCENT % do.
 * Usage: replay_ramp START RATE LIMIT SECONDS PERCENT (driver units, units a
 * second, driver units, seconds to run, percent) */
/* POSIX for nanosleep. */
/* NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp) */
#define _POSIX_C_SOURCE 199309L
#include <kesp_read.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
  const struct timespec tenth = {0, 100000000};
  struct kesp_reading reading;
  struct kesp_trend trend;
  double start;
  double rate;
  double limit;
  double seconds;
  double percent;
  int64_t first = -1;
  int counted = 0;
  int right = 0;
  int readings = 0;
  if (argc != 6) {
    (void)fprintf(stderr, "usage: %s START RATE LIMIT SECONDS PERCENT\n", argv[0]);
    return 2;
  }
  start = strtod(argv[1], NULL);
  rate = strtod(argv[2], NULL);
  limit = strtod(argv[3], NULL);
  seconds = strtod(argv[4], NULL);
  percent = strtod(argv[5], NULL);
  kesp_trend_init(&trend, sizeof trend);
  for (;;) {
    double elapsed;
    double truth;
    int32_t status;
    kesp_read(&reading, sizeof reading);
    if (first < 0) {
      first = reading.time_ns;
    }
    elapsed = (double)(reading.time_ns - first) / 1e9;
    if (elapsed > seconds) {
      break;
    }
    ++readings;
    status = kesp_trend_add_reading(&trend, &reading);
    truth = (limit - (start + rate * elapsed)) / rate;
    if (truth >= 20.0 && truth <= 300.0 && rate * elapsed >= 4000.0) {
      const double error = trend.seconds_left - truth;
      const double bound = truth * 0.15 > 2.0 ? truth * 0.15 : 2.0;
      ++counted;
      if (status == KESP_TREND_RISING && error <= bound && -error <= bound) {
        ++right;
      }
    }
    (void)nanosleep(&tenth, NULL);
  }
  printf(
      "%d readings, %d counted, %d within bounds (%.1f %%); last: status %d, %.0f units/s, %.1f s "
      "left\n",
      readings, counted, right, counted ? 100.0 * right / counted : 0.0, (int)trend.status,
      trend.rate, trend.seconds_left);
  return counted > 0 && 100.0 * right >= percent * counted ? 0 : 1;
}
