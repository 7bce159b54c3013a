/* SPDX-License-Identifier: Apache-2.0 */
/* Calls kesp_read() once, as an app would, and prints what it filled:
 *   status=S entry=E error=N temperature=T limit=L headroom=H score=C
 * then "errno kept" or "errno changed", "timed" when the reading's time
 * lies between two reads of the monotonic clock around the call, and
 * "entries unchanged" when both entries hold the same bytes (or fail to be
 * read the same way) after the call as before. Prints nothing else:
 * whatever else appears on its output or error came from the library.
 * Exits 0 when the returned status is the reading's. */
/* POSIX for clock_gettime, O_CLOEXEC and O_NONBLOCK. */
/* NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp) */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <kesp_read.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

struct entry_bytes {
  char bytes[256];
  long length; /* -1: could not be opened, -2: could not be read */
};

static struct entry_bytes bytes_of(const char* path) {
  struct entry_bytes entry;
  /* As the library opens an entry: a FIFO there never blocks. */
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  memset(&entry, 0, sizeof entry);
  entry.length = -1;
  if (fd >= 0) {
    const ssize_t got = read(fd, entry.bytes, sizeof entry.bytes);
    entry.length = got < 0 ? -2 : (long)got;
    (void)close(fd);
  }
  return entry;
}

static int same(const struct entry_bytes* a, const struct entry_bytes* b) {
  return a->length == b->length && memcmp(a->bytes, b->bytes, sizeof a->bytes) == 0;
}

static int64_t now_ns(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

int main(int argc, char** argv) {
  struct entry_bytes sensor_before;
  struct entry_bytes limit_before;
  struct entry_bytes sensor_after;
  struct entry_bytes limit_after;
  struct kesp_reading reading;
  int32_t status;
  int64_t before;
  int64_t after;
  int errno_kept;
  if (argc != 3) {
    (void)fprintf(stderr, "usage: %s SENSOR_PATH LIMIT_PATH\n", argv[0]);
    return 2;
  }
  sensor_before = bytes_of(argv[1]);
  limit_before = bytes_of(argv[2]);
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
  if (reading.size == KESP_READING_SIZE_V2 && before <= reading.time_ns &&
      reading.time_ns <= after) {
    printf("timed\n");
  }
  sensor_after = bytes_of(argv[1]);
  limit_after = bytes_of(argv[2]);
  if (same(&sensor_before, &sensor_after) && same(&limit_before, &limit_after)) {
    printf("entries unchanged\n");
  }
  return status == reading.status ? 0 : 1;
}
