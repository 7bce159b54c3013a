#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The reading, the trend and the watcher of dev.kesp on this machine's JVM,
# the JVM running on the simulated device, most of it on replays.
# Usage: reading_test.sh JAVA CLASSES_JAR CHECK_JAR LIBRARY_PATH SHARED_DIR
set -euo pipefail
source "$(dirname "$0")/../../support/common.sh"
java=$1 classes=$2 check=$3 library_path=$4 shared=$5
# No hsperfdata file in the device's /tmp.
app=("$java" -XX:-UsePerfData -Djava.library.path="$library_path" -cp "$classes:$check" ReadingCheck)
work=$(mktemp -d "$shared/kesp-reading-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Each row: a device, and read()'s status, entry, errno, temperature, limit,
# headroom and score there (the default device: 45000 against 55000). read()
# and read(into) agree, and the reading's time is System.nanoTime()'s clock.
while IFS='|' read -r options expected; do
  device_options "$options"
  simulate --share "$shared" "${device[@]}" -- "${app[@]}" read
  expect "read() on '$options' is $expected" "$out/$err/$status" "$expected"$'\nsame clock//0'
done <<TABLE
|READING NONE 0 45000 55000 10000 5
--sensor=84000 --thermlmt=1,2,3,4,85000|READING NONE 0 84000 85000 1000 0
--no-sensor|MISSING SENSOR 2 0 55000 0 0
--no-thermlmt|MISSING LIMIT 2 45000 0 0 0
--no-sensor --no-thermlmt|MISSING SENSOR 2 0 0 0 0
--unopenable-sensor|UNOPENABLE SENSOR 6 0 55000 0 0
--sensor=hot|NO_NUMBER SENSOR 0 0 55000 0 0
--thermlmt=1,2,3|NO_NUMBER LIMIT 0 45000 0 0 0
--sensor=-5|NEGATIVE SENSOR 0 -5 55000 0 0
--sensor=2147483648|OUT_OF_RANGE SENSOR 0 0 55000 0 0
TABLE

# Every trend status of the C library by its value, and each value of a
# later library (below 0, past the last) as NOISY, as kesp_read.h says.
"${app[@]}" trend-statuses >"$work/statuses" 2>&1 && status=0 || status=$?
expect "the trend's statuses by value, a later library's as NOISY" "$(cat "$work/statuses")/$status" \
  "NOISY RISING FLAT FALLING NOISY TOO_FEW NO_READING INVALID NOT_LOADED LEVELLING NOISY NOISY NOISY/0"

# A caller reading every frame into a reading it keeps, and feeding a trend,
# allocates nothing: 100000 such calls, after as many to warm up.
simulate --share "$shared" -- "${app[@]}" allocation 100000
expect "read(into) and a trend allocate nothing" "$out/$err/$status" "none a call//0"

# Without the native library every reading says so, a trend says so and
# gives no estimate, and a watcher reports the first reading once.
mkdir "$work/no-natives"
simulate --share "$shared" -- "$java" -XX:-UsePerfData -Djava.library.path="$work/no-natives" \
  -cp "$classes:$check" ReadingCheck not-loaded
expect "without the native library: NOT_LOADED readings, trend and report, quietly" \
  "$out/$err/$status" "NOT_LOADED NONE 0 0 0 0 0
NOT_LOADED NONE 0 0 0 0 0
NOT_LOADED NOT_LOADED 0.0 Infinity
[0 NOT_LOADED]//0"

# The watcher's hysteresis on a replay, with a rise dwell time of 1.5 s:
# drops at once; a rise to 9 is reported first as the 5 that has held for
# 1.5 s, then as 9; a 0.5 s blip up is never reported; a lost sensor and its
# return are status changes, reported at once. Judged by the readings' own
# times against the program's own samples of the device.
cat >"$work/hysteresis.csv" <<'CSV'
time_ms,temperature,limit
0,45000,85000
4000,75000,85000
5000,84000,85000
6000,75000,85000
6500,45000,85000
9000,75000,85000
9500,45000,85000
10000,75000,85000
11000,,85000
12000,45000,85000
CSV
simulate --replay "$work/hysteresis.csv" --share "$shared" -- "${app[@]}" hysteresis 1500 8
expect "a watcher on a replay reports drops at once and rises after the dwell time" \
  "$out/$err/$status" "first:9 drop:5 drop:0 rise:5 rise:9 drop:5 status:MISSING status:9
on time//0"

# A device whose score changes every 100 ms, for the watchers below.
printf 'time_ms,temperature,limit\n0,45000,85000\n100,75000,85000\n' >"$work/flip.csv"
flip=(--replay "$work/flip.csv" --loop --share "$shared")

simulate "${flip[@]}" -- "${app[@]}" stop
expect "closed watchers are not called again; the one thread ends a linger after the last closes" \
  "$out/$err/$status" \
  "before [] watching [kesp-watch(daemon)] calls 3 0 closed true true open called false after [] again 1 []//0"

simulate "${flip[@]}" -- "${app[@]}" failures
expect "a throwing listener or a shut-down executor's refusal stops that watcher alone" "$out/$err/$status" \
  "true IllegalStateException true UnsupportedOperationException true RejectedExecutionException true RejectedExecutionException then called null//0"

simulate --share "$shared" -- "${app[@]}" arguments
expect "bad arguments are refused as Java refuses them, before any thread starts" \
  "$out/$err/$status" \
  "NullPointerException NullPointerException IllegalArgumentException IllegalArgumentException IllegalArgumentException NullPointerException NullPointerException NullPointerException []//0"

# The trend end to end: a reading every 100 ms on a replayed ramp of 1 °C/s
# from 30 °C against 85 °C (55 s to 40 s left while it runs), and on a flat
# trace. After the first samples the ramp gives estimates, nearly all of them
# within 15 % or 2 s of the truth; the flat trace gives none. The ramp
# changes every 10 ms, far more often than the reads: with rows every 100 ms,
# read every 100 ms and a little more, each reading lagged the ramp by a
# growing share of a row until a row was skipped, a sawtooth that the trend's
# model, on readings without noise, could take for a bend (estimates a fifth
# too long for a second, on a busy machine).
awk 'BEGIN { print "time_ms,temperature,limit"; for (t = 0; t <= 20000; t += 10) print t "," 30000 + t "," 85000 }' \
  >"$work/ramp.csv"
simulate --replay "$work/ramp.csv" --share "$shared" -- "${app[@]}" trend 1000 12
counts=$out
expect "on a replayed ramp, the trend's estimates are right: $counts" \
  "$(awk '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); n[kv[1]] = kv[2] } }
    END { print (n["RISING"] >= 60 && n["close"] >= 0.95 * n["RISING"]) ? "right" : "wrong" }' <<<"$counts")/$err/$status" \
  "right//0"
simulate --sensor $'60000\n' --share "$shared" -- "${app[@]}" trend 1000 5
expect "on a flat trace, no estimate: $out" \
  "$(grep -q RISING <<<"$out" && echo estimates || echo none)/$err/$status" "none//0"
finish
