#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The platform asked at most once a second however often an app reads: 600
# reads at 60 Hz (a frame loop's ten seconds) with the driver absent and the
# stand-in libandroid.so of API 31, then the stand-in's log of the calls
# made to it: at most 11 headroom asks (one at the state's start and one a
# second after), never two within 1000 ms. Prints the figures.
# Usage: paced_reads_test.sh PRINT_SOURCES BUILD_DIR (shared with the device: under an
# emulator the program is an argument, and its directory is not found)
set -euo pipefail
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"
print=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

simulate --share "$build" --no-sensor --no-thermlmt --platform-api 31 --platform-headroom 0.5 \
  --platform-calls "$work/calls" -- "$print" --reads 600 --hz 60
expect "600 reads: one reading throughout, the headroom's" "$out//$err/$status" \
  "source=2 status=0 entry=0 error=0 score=7 platform_status=0 platform_headroom=0.50///0"

# asks NAME: how many calls of NAME, their span in ms, the closest two
# apart in ms (to the microsecond), and whether those are 1000 ms or more
# apart ("yes" too for fewer than two).
asks() {
  awk -v name="$1" '$1 == name {
      if (n > 0 && (closest == "" || $2 - last < closest)) closest = $2 - last
      if (n == 0) first = $2
      last = $2; n++ }
    END { printf "%d %.0f %.3f %s\n", n, (last - first) / 1e6, closest / 1e6,
            (n < 2 || closest >= 1e9) ? "yes" : "no" }' "$work/calls"
}
for call in headroom status; do
  read -r count span closest apart < <(asks "$call")
  echo "      $call: asked $count times over $span ms, the closest two $closest ms apart"
  expect "the $call asked at most 11 times in 600 reads" "$([ "$count" -ge 1 ] && \
    [ "$count" -le 11 ] && echo yes)" yes
  expect "the $call never asked twice within 1000 ms" "$apart" yes
done
finish
