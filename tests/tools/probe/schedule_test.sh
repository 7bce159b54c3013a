#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kesp-probe's schedule: sample k at k*MS after the first, however long each
# sample takes, and a late sample taken at once rather than skipped.
# Usage: schedule_test.sh PROBE SHARED_DIR
#
# The machine may be loaded: each check holds with a wide margin for a probe
# that keeps its schedule and fails by far for one that sleeps a period after
# each sample or skips the samples it missed.
set -euo pipefail
source "$(dirname "$0")/../../support/common.sh"
probe=$1 shared=$2
work=$(mktemp -d "$shared/schedule-test.XXXXXX")
cleanup() {
  end_simulated
  rm -rf "$work"
}
trap cleanup EXIT

# schedule PERIOD_MS LAST_N: from lines of --time output, the number of
# samples, how many began before their time (none may: the clock only runs
# forward), and the least lateness of the last LAST_N samples in ms.
schedule() {
  python3 -c '
import sys
period, last = int(sys.argv[1]), int(sys.argv[2])
times = [float(line.split("\t")[0]) for line in sys.stdin.read().splitlines()]
lateness = [t - k * period for k, t in enumerate(times)]
print(len(times), sum(late < 0 for late in lateness), "%.3f" % min(lateness[-last:]))
' "$@"
}

# 400 samples 5 ms apart: a probe sleeping a period after each sample falls
# behind by its own cost and the sleep's slack each time, a few tens of ms by
# the end; on schedule, the earliest of the last 50 samples is within 10 ms.
simulate --share "$shared" -- "$probe" --watch 5 --count 400 --time
read -r taken early least < <(schedule 5 50 <<<"$out")
expect "400 samples at 5 ms: all taken, none early, the end still on schedule" \
  "$taken/$early/$(python3 -c "print($least < 10)")/$status" "400/0/True/0"

# A stalled sample: the probe is stopped for 600 ms and let go, as a loaded
# machine or a debugger may hold it, then catches up at once.
period=50 stall=0.6
start_simulated "$work" --share "$shared" -- \
  "$probe" --watch "$period" --count 60 --time
wait_until 60 lines_at_least "$work/out" 5 || { echo "FAIL  the probe did not start"; exit 1; }
stopped=$(program_pid)
kill -STOP "$stopped"
sleep "$stall"
kill -CONT "$stopped"
wait_simulated
read -r taken early least < <(schedule "$period" 5 <"$work/out")
gap=$(python3 -c '
import sys
times = [float(line.split("\t")[0]) for line in open(sys.argv[1]).read().splitlines()]
print(max(b - a for a, b in zip(times, times[1:])) >= 300)
' "$work/out")
expect "a probe stopped 600 ms at 50 ms: the stall shows, no sample lost or early, back on schedule" \
  "$gap/$taken/$early/$(python3 -c "print($least < 25)")/$status" "True/60/0/True/0"
finish
