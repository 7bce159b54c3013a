#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The round trip: a recording replayed while kesp-probe records on the same
# simulated device gives back its temperatures, limits and scores, from its
# CSV and from its JSON trace alike (docs/recording-format.md). The
# scenario's rows are 800 ms apart and change halfway between the probe's
# samples, which it takes every 800 ms from its start, up to 250 ms after the
# program's start: no sample is taken near a change, so none can race one,
# even emulated. Usage: round_trip_test.sh PROBE SHARED_DIR
set -euo pipefail
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"
probe=$1 shared=$2
check=$(dirname "$0")/recorded_states.py
work=$(mktemp -d "$shared/round-trip.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Every score the headroom gives from 9 down to -2, and both entries missing.
# Each entry is missing for two samples: the probe reads through the
# sources, as an app does, which try an absent driver again once a second
# (KESP_SOURCES_RETRY_NS), so the sample 800 ms after the first without it
# has no reading either, and the one after that has it again.
cat >"$work/scenario.csv" <<'CSV'
time_ms,score,temperature,limit
0,9,45000,85000
400,5,75000,85000
1200,0,84000,85000
2000,0,,85000
2800,0,,85000
3600,-1,86000,85000
4400,-2,90000,85000
5200,0,70000,
6000,0,70000,
6800,9,60000,80000
7600,1,77000,80000
8400,0,79000,80000
CSV
record=("$probe" --watch 800 --count 12 --csv --raw)

# record FILE OUT [SECONDS]: the probe's CSV of a replay of FILE, starting
# SECONDS after the program (the replay's time zero); its trace beside OUT.
record() {
  # shellcheck disable=SC2016
  "${emulator[@]}" "$KESP_SIMULATE" --replay "$1" --share "$shared" -- \
    /bin/sh -c 'sleep "$0" && exec "$@"' "${3:-0}" "${emulator[@]}" "${record[@]}" \
    --trace "$2.json" >"$2" 2>"$2.err"
}

record "$work/scenario.csv" "$work/recording.csv"
expect "the probe records the scenario as written, 12 samples away from its changes" \
  "$("$check" "$work/scenario.csv" "$work/recording.csv" 0 250)" \
  "12 samples, 0 ambiguous, wrong: none"

# The recording changes about as the probe samples it: the second probe
# starts 400 ms into the replay, halfway between. The CSV's replay and the
# trace's run at once, each on a device of its own, as neither waits on
# the other.
replays=()
for recorded in recording.csv recording.csv.json; do
  record "$work/$recorded" "$work/again-$recorded.csv" 0.4 &
  replays+=($!)
done
for replay in "${replays[@]}"; do wait "$replay"; done
for recorded in recording.csv recording.csv.json; do
  expect "$recorded replayed gives back the recording's series and scores" \
    "$("$check" "$work/recording.csv" "$work/again-$recorded.csv" 400 650)" \
    "12 samples, 0 ambiguous, wrong: none"
done
finish
