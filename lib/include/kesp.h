/* SPDX-License-Identifier: Apache-2.0 */
/*
 * kesp: how much thermal headroom the CPU has left.
 *
 * kesp_score() reads the CPU temperature and the current thermal limit from
 * the SoC's thermal driver, fresh on every call, and returns a score from -2
 * (the CPU well above its limit) to 9 (far below it); higher means more
 * headroom. Each step of the score is 2000 units of headroom (limit minus
 * temperature) in the driver's unit, millidegrees on the devices it targets.
 *
 * 0 is also what every failure returns: a driver file that cannot be opened
 * (a "Failed to open Tj path:" line is then written to standard error), a
 * reading that does not parse, or a negative reading. There is no other
 * channel for telling a failure from a genuine 0.
 *
 * The call keeps no state: it is safe from any thread, any number of times,
 * with no set-up or tear-down. A call whose two entries open makes six
 * system calls (an open, a read and a close of each), takes no lock and
 * allocates nothing. It never waits for what stands at an entry's path:
 * the entries are opened O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, so
 * a FIFO or a device there returns at once (no reading: 0); only an open
 * on a network or FUSE file system can still wait, for its server. Only an
 * entry that cannot be opened costs more: the diagnostic is written
 * through perror, which may take the C library's stream lock and allocate,
 * with SIGPIPE blocked for the calling thread meanwhile, so that a closed
 * standard error never ends the process. For that path it is not for
 * signal handlers.
 *
 * KESP_VERSION_MAJOR, KESP_VERSION_MINOR and KESP_VERSION_PATCH give the
 * version of the library this header came with; the build reads the
 * version from here.
 */
#ifndef KESP_H
#define KESP_H

#include <stdint.h> /* NOLINT(modernize-deprecated-headers): a C header */

#define KESP_VERSION_MAJOR 1
#define KESP_VERSION_MINOR 1
#define KESP_VERSION_PATCH 0

/* The range of kesp_score(): KESP_SCORE_MIN, well above the limit, to
 * KESP_SCORE_MAX, far below it. The bindings and the recording readers
 * read the range from here. */
#define KESP_SCORE_MIN (-2)
#define KESP_SCORE_MAX 9

#if defined(__GNUC__) || defined(__clang__)
#define KESP_EXPORT __attribute__((visibility("default")))
#else
#define KESP_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

KESP_EXPORT int32_t kesp_score(void);

#ifdef __cplusplus
}
#endif

#endif /* KESP_H */
