#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The system trace's counters end to end, on the stand-in libandroid.so of
# each API level: while the trace is off (no --atrace) a traced reading
# makes no system call at all; while it is on, one write of one whole line a
# counter; below API 29 the call says unsupported and the program runs on;
# and a whole replay of a shipped scenario under kesp-probe --atrace gives
# one group of counters a sample, carrying the sample's values.
# Usage: trace_test.sh CALL_LOOP PROBE SCENARIOS_DIR SHARED_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../support/common.sh
source "$here/../../support/common.sh"
case ${1:-} in
  -h | --help) sed -n '3,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
[ $# -eq 4 ] || { echo "usage: trace_test.sh CALL_LOOP PROBE SCENARIOS_DIR SHARED_DIR" >&2; exit 2; }
loop=$1 probe=$2 scenarios=$3 shared=$4
work=$(mktemp -d "$shared/kesp-trace-XXXXXX")
trap 'rm -rf "$work"' EXIT
calls=200
counters=6  # a reading with its trend

if command -v strace >/dev/null; then
  simulate --platform-api 35 --share "$shared" -- strace -qq -f -o "$work/off" "$loop" "$calls" trace
  expect "off: every call says OFF" "$out/$err/$status" "1//0"
  expect "off: no system call in $calls traced readings" \
    "$("$here/../syscalls/count_syscalls.sh" "$work/off")" ""
  simulate --platform-api 35 --atrace "$work/on" --share "$shared" -- \
    strace -qq -f -o "$work/on-calls" "$loop" "$calls" trace
  expect "on: every call says WRITTEN" "$out/$err/$status" "0//0"
  # The stand-in asks its pid for each line, as the platform's marker does.
  expect "on: one write a counter" "$("$here/../syscalls/count_syscalls.sh" "$work/on-calls")" \
    "getpid=$((calls * counters)) write=$((calls * counters))"
  expect "on: a whole line a counter, each call's and the first's" \
    "$(grep -cE '^C\|[0-9]+\|[a-zA-Z_ ]+\|-?[0-9]+$' "$work/on")" "$(((calls + 1) * counters))"
else
  echo "skipped: strace is not installed, so the system calls are not counted"
fi

# Below API 29, and with no libandroid.so at all: unsupported, nothing
# written, the program runs on.
for level in 23 28 none; do
  platform=(--platform-api "$level" --atrace "$work/$level")
  [ "$level" != none ] || platform=()
  simulate "${platform[@]}" --share "$shared" -- "$loop" 3 trace
  expect "API $level: the call says UNSUPPORTED" "$out/$err/$status" "2//0"
  simulate "${platform[@]}" --share "$shared" -- "$probe" --atrace --count 2
  expect "API $level: the probe says so once and samples on" "$(wc -l <<<"$out")/$err/$status" \
    "2/kesp-probe: --atrace: the platform has no trace counters (API 29 and later); the samples are not traced/0"
  [ "$level" = none ] || expect "API $level: nothing traced" "$(wc -c <"$work/$level")" 0
done

# A whole replay: 90 s of sensor-loss at speed 30, sampled every 100 ms.
simulate --platform-api 35 --atrace "$work/replay" --replay "$scenarios/sensor-loss.csv" --speed 30 \
  --share "$shared" -- "$probe" --watch 100 --count 31 --csv --raw --atrace
# Standard error holds the library's own line for each sample without the
# sensor, and nothing of the probe's.
expect "the replay ran under the probe" "$(grep -c '^kesp-probe' <<<"$err" || true)/$status" "0/0"
printf '%s\n' "$out" >"$work/samples.csv"
expect "its counters carry each sample's values" \
  "$(python3 "$here/counter_lines.py" probe "$work/samples.csv" "$work/replay" "$scenarios/sensor-loss.csv" 2>&1)" ""
expect "and the replay's readings, its loss of the sensor among them" \
  "$(cut -d'|' -f3- "$work/replay" | grep -c '^kesp status|1$' || true)" \
  "$(grep -c ',missing,' "$work/samples.csv" || true)"
finish
