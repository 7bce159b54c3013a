/* Calls kesp_read() once, as an app would, and prints what it filled:
 *   status=S entry=E error=N temperature=T limit=L headroom=H score=C
 * then "errno kept" or "errno changed", and "timed" when the reading's time
 * lies between two reads of the monotonic clock around the call. Prints
 * nothing else: whatever else appears on its output or error came from the
 * library. Exits 0 when the returned status is the reading's. */
#define _POSIX_C_SOURCE 199309L /* clock_gettime */
#include <errno.h>
#include <kesp_read.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static int64_t now_ns(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

int main(void) {
  struct kesp_reading reading;
  int32_t status;
  int64_t before;
  int64_t after;
  int errno_kept;
  memset(&reading, 0xa5, sizeof reading);
  before = now_ns();
  errno = 4242;
  status = kesp_read(&reading, sizeof reading);
  errno_kept = errno == 4242;
  after = now_ns();
  printf("status=%d entry=%d error=%d temperature=%d limit=%d headroom=%d score=%d\n",
         (int)reading.status, (int)reading.entry, (int)reading.error, (int)reading.temperature,
         (int)reading.limit, (int)reading.headroom, (int)reading.score);
  printf("%s\n", errno_kept ? "errno kept" : "errno changed");
  if (reading.size == KESP_READING_SIZE_V1 && before <= reading.time_ns &&
      reading.time_ns <= after) {
    printf("timed\n");
  }
  return status == reading.status ? 0 : 1;
}
