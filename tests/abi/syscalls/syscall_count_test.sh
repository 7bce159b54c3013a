#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Exactly six system calls per kesp_score(): an open, a read and a close of
# each entry, and nothing else (no fstat, no allocation of a stdio buffer);
# both opens read-only, close-on-exec (no child inherits a descriptor),
# non-blocking (no FIFO or device at an entry waits) and without taking a
# controlling terminal.
# kesp_read() makes the same ones, and at most the clock read besides, which
# the vDSO serves without a system call where it can.
# Usage: syscall_count_test.sh CALL_LOOP SHARED_DIR
set -euo pipefail
source "$(dirname "$0")/../../support/common.sh"
loop=$1 shared=$2
calls=200
if ! command -v strace >/dev/null; then
  echo "SKIPPED: strace is not installed (apt-get install strace) to count system calls"
  exit 77
fi
work=$(mktemp -d "$shared/syscalls-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The traced process runs on the simulated device; strace itself is shared in
# with the system's directories.
simulate --share "$shared" -- strace -qq -f -o "$work/trace" "$loop" "$calls"
expect "the loop ran under strace" "$status/$err" "0/"
expect "system calls of $calls calls, by name" "$("$(dirname "$0")/count_syscalls.sh" "$work/trace")" \
  "close=$((2 * calls)) openat=$((2 * calls)) read=$((2 * calls))"
opened_as() {
  local calls_made
  calls_made=$(sed -n '/kesp-call-loop-begin/,/kesp-call-loop-end/p' "$1")
  for entry in "$KESP_SENSOR_PATH" "$KESP_LIMIT_PATH"; do
    expect "$2: $entry opened with exactly O_RDONLY|O_NOCTTY|O_NONBLOCK|O_CLOEXEC on every call" \
      "$(grep -F "openat(AT_FDCWD, \"$entry\", " <<<"$calls_made" |
         sed -E 's/.*", ([A-Z_|]+)\).*/\1/' | sort | uniq -c | sed 's/^ *//')" \
      "$calls O_RDONLY|O_NOCTTY|O_NONBLOCK|O_CLOEXEC"
  done
}
opened_as "$work/trace" kesp_score

simulate --share "$shared" -- strace -qq -f -o "$work/read-trace" "$loop" "$calls" read
expect "the loop of kesp_read() ran under strace" "$status/$err" "0/"
counted=$("$(dirname "$0")/count_syscalls.sh" "$work/read-trace")
clock=$(grep -oE '(^| )clock_gettime=[0-9]+' <<<"$counted" | sed 's/.*=//' || true)
echo "      kesp_read(): ${clock:-no} clock_gettime system calls in $calls calls"
expect "kesp_read(): at most one clock read a call besides" "$([ "${clock:-0}" -le "$calls" ] && echo yes)" yes
expect "kesp_read(): the system calls of kesp_score(), the clock aside" \
  "$(sed -E 's/(^| )clock_gettime=[0-9]+//; s/^ //' <<<"$counted")" \
  "close=$((2 * calls)) openat=$((2 * calls)) read=$((2 * calls))"
opened_as "$work/read-trace" kesp_read
finish
