#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Each scenario that ships replays, compressed to about 1.5 s by --speed,
# under kesp-probe: the probe sees the scenario's states in its order, most
# of them, and ends on its last; scripts/plot draws what it recorded.
# Usage: scenarios_test.sh SCENARIO_DIR PLOT PROBE SHARED_DIR
set -euo pipefail
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"
scenarios=$1 plot=$2 probe=$3 shared=$4
work=$(mktemp -d "$shared/scenarios.XXXXXX")
trap 'rm -rf "$work"' EXIT

# in_order SCENARIO RECORDING: the states (temperature, limit) that the
# recording went through, matched in order against the scenario's rows.
in_order() {
  python3 - "$1" "$2" <<'PY'
import csv, sys
rows = [(r["temperature"], r["limit"]) for r in csv.DictReader(open(sys.argv[1]))]
seen = []
for r in csv.DictReader(open(sys.argv[2])):
    state = (r["temperature"], "" if r["limit"] == "" else r["limit"])
    if not seen or seen[-1] != state:
        seen.append(state)
# An unopenable entry records as an empty field.
rows = [tuple("" if v == "unopenable" else v for v in row) for row in rows]
runs = [s for i, s in enumerate(rows) if i == 0 or rows[i - 1] != s]
# A row that changes both entries changes the sensor first: a sample in
# between sees the new temperature with the old limit, which is no row of its
# own but lies between two rows in order.
def between(j, state):
    return j + 1 < len(rows) and state == (rows[j + 1][0], rows[j][1])
at, stray = 0, []
for state in seen:
    found = at
    while found < len(rows) and rows[found] != state and not between(found, state):
        found += 1
    if found == len(rows):
        stray.append(state)
        break
    at = found if rows[found] == state else found + 1
print("in order" if not stray else "out of order at %s" % (stray,),
      "most" if 2 * len(seen) >= len(runs) else "few (%d of %d)" % (len(seen), len(runs)),
      "last" if seen and seen[-1] == rows[-1] else "not the last")
PY
}

for scenario in "$scenarios"/*.csv; do
  name=$(basename "$scenario" .csv)
  last=$(tail -n 1 "$scenario" | cut -d, -f1)
  speed=$(awk -v ms="$last" 'BEGIN { print ms / 1500 }')
  set +e
  "${emulator[@]}" "$KESP_SIMULATE" --replay "$scenario" --speed "$speed" --share "$shared" -- \
    "${emulator[@]}" "$probe" --watch 5 --count 400 --csv --raw >"$work/$name.csv" 2>/dev/null
  status=$?
  set -e
  expect "$name replays at --speed $speed" "$status/$(in_order "$scenario" "$work/$name.csv")" \
    "0/in order most last"
  set +e
  "$plot" "$work/$name.csv" "$work/$name.svg" 2>"$work/err"
  status=$?
  set -e
  expect "scripts/plot draws the recording of $name" "$status/$(cat "$work/err")/$(head -c 5 "$work/$name.svg")" "0//<?xml"
done
finish
