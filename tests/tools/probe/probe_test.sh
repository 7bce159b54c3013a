#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kesp-probe on the simulated device; its CSV as docs/recording-format.md
# writes it down. Usage: probe_test.sh PROBE SHARED_DIR
set -euo pipefail
source "$(dirname "$0")/../../support/common.sh"
probe=$1 shared=$2
work=$(mktemp -d "$shared/probe-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
limit_line="$KESP_LIMIT_THRESHOLDS,55000"
no_such_file="Failed to open Tj path:: No such file or directory"

simulate --share "$shared" -- "$probe"
expect "one score by default" "$out/$err/$status" "5//0"

simulate_host --share "$shared" -- sh -c 'exec "$@" --version <&-' sh "${emulator[@]}" "$probe"
expect "standard input closed on the device: /dev/null takes its place, the version printed" \
  "$(grep -c '^kesp-probe ' <<<"$out")/$err/$status" "1//0"

simulate --share "$shared" --sensor $'57000\n' -- "$probe" --count 3
expect "--count 3 prints three lines" "$out/$status" $'-1\n-1\n-1/0'

simulate --share "$shared" -- "$probe" --watch 20 --count 3
expect "--watch 20 --count 3 prints three lines" "$out/$status" $'5\n5\n5/0'

simulate --share "$shared" -- "$probe" --raw
expect "--raw adds both first lines" "$out/$status" "5	45000	$limit_line/0"

simulate --share "$shared" --no-sensor -- "$probe" --raw
expect "missing sensor: 0, '-' for its line, the library's diagnostic" \
  "$out/$err/$status" "0	-	$limit_line/$no_such_file/0"

simulate --share "$shared" --no-sensor --no-thermlmt -- "$probe"
expect "both missing: two diagnostics, left as they are" \
  "$out/$err/$status" "0/$no_such_file"$'\n'"$no_such_file/0"

simulate --share "$shared" -- "$probe" --watch 20 --count 3 --time --raw
expect "--time: milliseconds since the first sample, then the line as before" \
  "$(grep -cE '^[0-9]+\.[0-9]{3}	5	45000	'"$limit_line"'$' <<<"$out")/$(head -c 6 <<<"$out")/$status" \
  "3/0.000	/0"

# The CSV read back by a CSV parser, for devices whose entries give each kind
# of row: both readings, a hot sensor, a missing sensor, an unreadable limit,
# an unopenable sensor; each with the reading's status.
csv_rows() {
  python3 -c '
import csv, sys
rows = list(csv.reader(sys.stdin))
times = [float(row[0]) for row in rows[1:]]
ordered = all(t >= 5 * k for k, t in enumerate(times)) and times[0] == 0
print(",".join(rows[0]), len(rows) - 1, ordered, sorted({"|".join(row[1:]) for row in rows[1:]}))
' <<<"$out"
}
# csv_case ROW [kesp-simulate options]: ROW is score|status|source|temperature|
# limit|seconds left (empty: a steady device's temperature does not rise)|
# the platform's headroom|its status (empty where the platform gave none).
csv_case() {
  local row=$1
  shift
  simulate --share "$shared" "$@" -- "$probe" --watch 5 --count 4 --csv --raw
  expect "--csv --raw on a device giving '$row': header, four rows, times on schedule" \
    "$(csv_rows)/$status" "time_ms,score,status,source,temperature,limit,seconds_left,platform_headroom,platform_status 4 True ['$row']/0"
}
csv_case "5|reading|driver|45000|55000|||"
csv_case "-1|reading|driver|57000|55000|||" --sensor $'57000\n'
csv_case "0|missing|none||55000|||" --no-sensor
csv_case "0|no_number|none|45000||||" --thermlmt $'hot\n'
csv_case "0|unopenable|none||55000|||" --unopenable-sensor
# Through the sources, as an app reads them: the driver absent, the
# platform's headroom (API 31), or its status alone (API 30, SEVERE).
csv_case "7|reading|platform_headroom||||0.5|0" --no-sensor --no-thermlmt --platform-api 31 \
  --platform-headroom 0.5
csv_case "0|reading|platform_status|||||3" --no-sensor --no-thermlmt --platform-api 30 \
  --platform-status 3
# What the probe reads of an entry itself: in CSV the number the library's
# scan finds, negative or INT32_MIN included, empty where it finds none; in
# --raw the line with what would break its columns escaped.
# Rows: sensor entry's line (a newline follows)|score|CSV status|CSV
# temperature|--raw line's sensor column; the source is the driver for a
# reading, else none.
for row in '-5000|0|negative|-5000|-5000' '-2147483648|0|negative|-2147483648|-2147483648' \
           '2147483648|0|out_of_range||2147483648' $'45000\tmC|5|reading|45000|45000\\tmC' \
           $'45000\r|5|reading|45000|45000\\r' $'\x01\x7f\\|0|no_number||\\x01\\x7f\\\\'; do
  IFS='|' read -r sensor score word csv raw <<<"$row"
  source=none
  [[ $word == reading ]] && source=driver
  sensor+=$'\n'
  simulate --share "$shared" --sensor "$sensor" -- "$probe" --watch 5 --count 1 --csv --raw
  csv_line=$(tail -n 1 <<<"$out")
  simulate --share "$shared" --sensor "$sensor" -- "$probe" --raw
  expect "sensor entry $(printf '%q' "$sensor"): CSV '$word,$csv', --raw column '$raw'" \
    "$csv_line/$out/$status" "0.000,$score,$word,$source,$csv,55000,,,/$score	$raw	$limit_line/0"
done
# A FIFO at an entry, without a writer or with one (the shell's descriptor
# 3, which the probe inherits) that has written nothing: every read of the
# probe's, the library's and its own, returns at once, the CSV, the trace
# and the --raw line say there is no reading; a probe that waited would be
# killed 10 s on, by a watcher the shell leaves (the probe must stay the
# process the device runs, for a sanitizer's sake).
fifo_case() {
  local what=$1 entry=$2 writer=$3 row=$4 raw=$5
  # shellcheck disable=SC2016
  local prepare="rm $entry && mkfifo $entry ${writer:+&& exec 3<>$entry }|| exit 1;"' { sleep 10; kill -KILL $$; } & exec "$@"'
  simulate_host --share "$shared" -- sh -c "$prepare" sh "${emulator[@]}" "$probe" \
    --watch 5 --count 4 --csv --raw --trace "$work/fifo.json"
  local csv
  csv=$(csv_rows)/$status/$(python3 -c '
import json, sys
print(sorted({e["name"] for e in json.load(open(sys.argv[1])) if e["ph"] == "C"}))
' "$work/fifo.json")
  rm -f "$work/fifo.json"
  simulate_host --share "$shared" -- sh -c "$prepare" sh "${emulator[@]}" "$probe" --raw
  expect "$what: CSV rows '$row', its tracks in the trace, --raw '$raw', at once" \
    "$csv/$out/$status" \
    "time_ms,score,status,source,temperature,limit,seconds_left,platform_headroom,platform_status 4 True ['$row|||']/0/$6/$raw/0"
}
fifo_case "sensor a FIFO without a writer" "$KESP_SENSOR_PATH" "" "0|no_number|none||55000" \
  "0		$limit_line" "['kesp', 'thermal']"
fifo_case "limit a FIFO whose writer wrote nothing" "$KESP_LIMIT_PATH" yes "0|unreadable|none|45000|" \
  "0	45000	" "['CPU', 'kesp']"

simulate --share "$shared" -- "$probe" --watch 5 --count 2 --csv
expect "--csv without --raw: time, score, status, source, seconds left, the platform's" \
  "$(csv_rows)/$status" \
  "time_ms,score,status,source,seconds_left,platform_headroom,platform_status 2 True ['5|reading|driver|||']/0"

# --watch without --count runs until interrupted; the simulated device ends it.
wrapper=(timeout -s INT 1)
simulate --share "$shared" -- "$probe" --watch 50
wrapper=()
lines=$(grep -c '^5$' <<<"$out" || true)
expect "--watch repeats until interrupted" "$((lines >= 3))/$(grep -vc '^5$' <<<"$out" || true)" "1/0"

simulate --share "$shared" -- "$probe" --help
expect "--help prints usage and succeeds" "$(head -c 17 <<<"$out")/$status" "usage: kesp-probe/0"

# A trace that cannot be written is refused before any sample, and no option
# error leaves a file behind.
touch "$work/file"
trace=$work/trace.json
for bad in "--bogus" "--watch" "--watch abc" "--watch 0" "--watch -5" "--watch 86400001" \
           "--count" "--count 0" "--count 2x" "extra" "--time" "--csv" "--count 3 --csv" \
           "--trace $trace" "--watch 10 --trace" "--trace $trace --watch 0" \
           "--trace $trace --watch -5" "--watch 10 --trace $work/missing/trace.json" \
           "--watch 10 --trace $work/file/trace.json" "--watch 10 --trace $work"; do
  # shellcheck disable=SC2086
  simulate --share "$shared" -- "$probe" $bad
  expect "'${bad//$work/WORK}' is refused with one line and status 2, no file left" \
    "$out/$(wc -l <<<"$err")/$(head -c 11 <<<"$err")/$status/$(ls "$work")" "/1/kesp-probe:/2/file"
done
# A name or a value holding a newline and an escape sequence is echoed as
# \xNN: the error stays one line and forges no second kesp-probe: line.
forged=$'x\nkesp-probe: forged\e[2K'
for args in "--count|$forged" "--watch|$forged" "--watch 10 --trace|$work/none/$forged"; do
  read -r -a options <<<"${args%%|*}"
  simulate --share "$shared" -- "$probe" "${options[@]}" "${args#*|}"
  expect "${options[*]} with a newline and an escape: one line, escaped, status 2" \
    "$(wc -l <<<"$err")/$(grep -c 'x\\x0Akesp-probe: forged\\x1B\[2K' <<<"$err")/$status" "1/1/2"
done
finish
