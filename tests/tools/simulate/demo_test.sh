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
same=0
for _ in 2 3 4 5; do
  "$sources/scripts/demo" --build "$build" --out "$work" >"$work/again" 2>&1
  if cmp -s "$work/first" "$work/again"; then
    same=$((same + 1))
  else
    diff "$work/first" "$work/again" | head -5
  fi
done
expect "four more runs print the same table" "$same" "4"
expect "the table's header names its columns, the seconds left among them" \
  "$(grep -P '^seconds\t' "$work/first")" "$(printf 'seconds\tscore\ttemperature\tlimit\tseconds left')"
# The scenario heats 200 m°C/s: at 52.5 s, 50000 of 85000, 175 s are left.
expect "the seconds left in the scenario's seconds, none while it does not heat" \
  "$(grep -P '^ *(42|52)\.5\t' "$work/first" | cut -f5 | tr '\n' ' ')" "- 175 "
expect "the picture's time axis on the scenario's clock, as the table's" \
  "$(grep -c 'time into the scenario (s; replayed 20× faster)' "$work/demo-sweep.svg")" "1"
expect "the picture's title names the scenario and its speed" \
  "$(grep -c 'scenarios/heat-soak.csv: a CPU warming past its limit (replayed 20× faster)' "$work/demo-sweep.svg")" "1"
finish
