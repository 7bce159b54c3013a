#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/demo prints the same table on every run: its samples fall between
# the replay's changes. Five runs against this build, their output compared;
# the picture names the scenario and its speed. Usage: demo_test.sh
# SOURCE_DIR BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../../support/common.sh"
sources=$1 build=$2
work=$(mktemp -d "$build/demo-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$sources/scripts/demo" --build "$build" --out "$work" >"$work/first" 2>"$work/err"
expect "the demo's table: 31 samples, from 9 to -2, nothing on standard error" \
  "$(grep -cP '^ *[0-9.]+\t' "$work/first")/$(grep -P '^ *2\.5\t' "$work/first" | cut -f2)/$(grep -P '^ *302\.5\t' "$work/first" | cut -f2)/$(cat "$work/err")" \
  "31/9/-2/"
# The seconds left are the trend's estimate carried on to each sample's
# time, which the replay's scheduling moves by milliseconds: a run may round
# them a second apart. The rest of the table is the same on every run.
same=0
for _ in 2 3 4 5; do
  "$sources/scripts/demo" --build "$build" --out "$work" >"$work/again" 2>&1
  if cmp -s <(cut -f1-4 "$work/first") <(cut -f1-4 "$work/again") &&
    paste "$work/first" "$work/again" | awk -F'\t' '$5 ~ /^[0-9]+$/ || $10 ~ /^[0-9]+$/ {
        d = $5 - $10; if (d < -1 || d > 1 || ($5 == "-") != ($10 == "-")) bad = 1 } END { exit bad }'; then
    same=$((same + 1))
  else
    diff "$work/first" "$work/again" | head -5
  fi
done
expect "four more runs print the same table, the seconds left within a second" "$same" "4"
expect "the table's header names its columns, the seconds left among them" \
  "$(grep -P '^seconds\t' "$work/first")" "$(printf 'seconds\tscore\ttemperature\tlimit\tseconds left')"
# The scenario heats 200 m°C/s: at 52.5 s, 50000 of 85000, 175 s are left;
# before its fourth step (at 15 s) the trend has no estimate.
expect "the seconds left in the scenario's seconds, none before it shows a rise" \
  "$(grep -P '^ *(12|52)\.5\t' "$work/first" | cut -f5 |
    awk '{ printf "%s ", ($1 == "-" ? "-" : ($1 >= 174 && $1 <= 176 ? "175" : $1)) }')" "- 175 "
expect "the picture's time axis on the scenario's clock, as the table's" \
  "$(grep -c 'time into the scenario (s; replayed 20× faster)' "$work/demo-sweep.svg")" "1"
expect "the picture's title names the scenario and its speed" \
  "$(grep -c 'scenarios/heat-soak.csv: a CPU warming past its limit (replayed 20× faster)' "$work/demo-sweep.svg")" "1"
finish
