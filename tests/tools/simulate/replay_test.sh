#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kesp-simulate --replay: what each field of a scenario puts in its entry,
# the program's exit status passed through, --loop and --speed, and every
# file that is no scenario refused in one line, exit 2, before the program
# runs. When the entries change is the round trip's to check. The fields
# are as docs/recording-format.md writes them down.
set -euo pipefail
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# replay FILE [OPTION]... -- PROGRAM [ARG]...: a host program on a replay of
# FILE; sets $out, $err, $status.
replay() {
  local file=$1
  shift
  simulate_host --replay "$file" "$@"
}

# Each entry given as an argument as the program finds it: its text, or why
# it cannot be read.
# shellcheck disable=SC2016
show_entries='for entry in "$@"; do
  if [ -S "$entry" ]; then echo "[unopenable]"; elif [ -e "$entry" ]; then cat "$entry"; echo "|"; else echo "[missing]"; fi
done'
limit_line=$KESP_LIMIT_THRESHOLDS

# A one-row scenario holds from the start: FIELDS of the row | what the two
# entries then show, each ending in | or in brackets.
while IFS='|' read -r header row expected; do
  printf '%s\n%s\n' "$header" "$row" >"$work/one.csv"
  replay "$work/one.csv" -- /bin/sh -c "$show_entries" sh "$KESP_SENSOR_PATH" "$KESP_LIMIT_PATH"
  expect "'$header' / '$row' puts '$expected' in the entries" \
    "$(tr '\n' ' ' <<<"$out")/$status/$err" "$expected/0/"
done <<TABLE
time_ms,score,temperature,limit|0,9,45000,85000|45000 | $limit_line,85000 | 
time_ms,temperature,limit|0.5,45000,85000|45000 | $limit_line,85000 | 
limit,temperature,time_ms|85000,45000,0|45000 | $limit_line,85000 | 
time_ms,temperature,limit|0,,85000|[missing] $limit_line,85000 | 
time_ms,temperature,limit|0,unopenable,|[unopenable] [missing] 
time_ms,temperature,limit|0,"hot","1 ,2,3,4,85000"|hot| 1 ,2,3,4,85000| 
time_ms,temperature,limit|0,"say ""hot""",-5|say "hot"| $limit_line,-5 | 
time_ms,temperature,limit|0 , 45000 ,85000|45000 | $limit_line,85000 | 
TABLE

# The platform's columns played on the simulated platform with
# --platform-api: the first row's answer in place from the start, and the
# next row's once its time comes (watched for until it does, 10 s at most),
# an empty field there a headroom of NaN and the status NONE; without
# --platform-api the columns are passed over.
printf 'time_ms,platform_headroom,platform_status\n0,0.85,2\n100,,\n' >"$work/platform.csv"
# shellcheck disable=SC2016
watch_platform='cd /dev/kesp-platform && first="$(cat headroom) $(cat status)"
end=$(($(date +%s) + 10))
until [ "$(cat headroom)" = nan ] || [ "$(date +%s)" -gt "$end" ]; do :; done
echo "$first / $(cat headroom) $(cat status)"'
replay "$work/platform.csv" --platform-api 31 -- /bin/sh -c "$watch_platform"
expect "the platform's columns played: 0.85 and 2 from the start, then NaN and NONE" \
  "$out/$status/$err" "0.85 2 / nan 0/0/"
replay "$work/platform.csv" -- /bin/sh -c '[ -e /dev/kesp-platform ] && echo there || echo none'
expect "the platform's columns passed over without --platform-api" "$out/$status/$err" "none/0/"

printf 'time_ms,temperature,limit\n0,45000,85000\n' >"$work/plain.csv"
for code in 0 97 125; do
  replay "$work/plain.csv" -- /bin/sh -c "exit $code"
  expect "exit $code of the program comes back as $code, with nothing on standard error" \
    "$status/$err" "$code/"
done

# The states a program polling the sensor sees, each once in a row: a
# scenario of two rows 2 s apart at --speed 10, watched for 1.4 s, shows
# its second row for good, or with --loop (a cycle of 400 ms) again and
# again.
printf 'time_ms,temperature,limit\n0,45000,85000\n2000,50000,85000\n' >"$work/two.csv"
# shellcheck disable=SC2016
poll='end=$(($(date +%s%N) + 1400000000))
while [ "$(date +%s%N)" -lt "$end" ]; do cat "$1"; sleep 0.01; done | uniq | tr "\n" " "'
replay "$work/two.csv" --speed 10 -- /bin/sh -c "$poll" sh "$KESP_SENSOR_PATH"
expect "without --loop the last row stays" "$out/$status" "45000 50000 /0"
replay "$work/two.csv" --speed 10 --loop -- /bin/sh -c "$poll" sh "$KESP_SENSOR_PATH"
expect "with --loop the rows start over" "$(cut -d' ' -f1-6 <<<"$out")/$status" \
  "45000 50000 45000 50000 45000 50000/0"

# --lateness: one line at the end, the changes counted, a median no more
# than the greatest.
replay "$work/two.csv" --speed 10 --lateness -- sleep 0.5
expect "--lateness: the one change, its median within its greatest" "$status/$(python3 -c '
import re, sys
m = re.fullmatch(r"kesp-simulate: (\d+) changes, late by a median of ([\d.]+) us and at most ([\d.]+) us", sys.argv[1])
print(m and m.group(1), m and float(m.group(2)) <= float(m.group(3)))' "$err")" "0/1 True"

# With a first row later than 0, --loop still gives the last row the gap
# before it: rows at 1 s and 2 s at --speed 10 hold 100 ms each once
# looping, the first from the start to 200 ms.
printf 'time_ms,temperature,limit\n1000,45000,85000\n2000,50000,85000\n' >"$work/late.csv"
# shellcheck disable=SC2016
timed_poll='end=$(($(date +%s%N) + 1400000000))
while [ "$(date +%s%N)" -lt "$end" ]; do echo "$(date +%s%N) $(cat "$1")"; sleep 0.005; done'
replay "$work/late.csv" --speed 10 --loop -- /bin/sh -c "$timed_poll" sh "$KESP_SENSOR_PATH"
expect "with --loop and a first row at 1 s, the rows of each cycle last 100 ms" "$(python3 -c '
import sys
samples = [line.split() for line in sys.stdin.read().splitlines()]
starts = [int(t) for k, (t, value) in enumerate(samples) if k and value != samples[k - 1][1]]
spans = [(b - a) / 1e6 for a, b in zip(starts, starts[1:])]
print(len(spans) >= 6 and sum(60 < span < 140 for span in spans) >= 0.75 * len(spans))
' <<<"$out")/$status" "True/0"

# Files that are no scenario, each refused in one line of at most 200
# bytes: KIND | CONTENT (\n between lines) | the line. A file of KIND "file"
# holds CONTENT; "none" is no file at all; "fifo" a FIFO without a writer;
# "device" a link to /dev/zero; "huge" CONTENT and a field of 50 MB.
name=$work/bad.csv
while IFS='|' read -r kind content expected; do
  rm -f "$name"
  case $kind in
    file) printf '%b' "$content" >"$name" ;;
    fifo) mkfifo "$name" ;;
    device) ln -s /dev/zero "$name" ;;
    huge) { printf '%b' "$content"; head -c 50000000 /dev/zero | tr '\0' x; echo; } >"$name" ;;
  esac
  replay "$name" -- /bin/sh -c 'echo ran'
  expect "refused ($kind): ${expected:0:100}" "$out/$status/$err/$((${#err} <= 200))" \
    "/2/kesp-simulate: $name$expected/1"
done <<'TABLE'
none||: No such file or directory
file||: empty; a scenario starts with the header time_ms,score,temperature,limit
file|0,45000,85000\n|:1: no header naming the columns: time_ms, then any of score, status, source, temperature, limit, seconds_left, platform_headroom, platform_status
file|time_ms,temp,limit\n0,45000,85000\n|:1: unknown column 'temp'; known: time_ms, then any of score, status, source, temperature, limit, seconds_left, platform_headroom, platform_status
file|temperature,limit\n45000,85000\n|:1: no column 'time_ms'; the columns are time_ms, then any of score, status, source, temperature, limit, seconds_left, platform_headroom, platform_status
file|time_ms,temperature,limit,limit\n|:1: the column 'limit' twice
file|time_ms,temperature,limit\n|: no rows after the header
file|time_ms,temperature,limit\nsoon,45000,85000\n|:2: a time that is not a number of milliseconds: 'soon'
file|time_ms,temperature,limit\n1e3,45000,85000\n|:2: a time that is not a number of milliseconds: '1e3'
file|time_ms,temperature,limit\n,45000,85000\n|:2: a time that is not a number of milliseconds: ''
file|time_ms,temperature,limit\n-5,45000,85000\n|:2: a negative time: -5
file|time_ms,temperature,limit\n0,45000,85000\n200,45000,85000\n100.5,45000,85000\n|:4: the time goes backwards, to 100.5 ms after 200 ms
file|time_ms,temperature,limit\n0,45.5,85000\n|:2: the temperature is not an integer: '45.5' (double-quote a field to write its text as it stands)
file|time_ms,temperature,limit\n0,45000,hot\n|:2: the limit is not an integer: 'hot' (double-quote a field to write its text as it stands)
file|time_ms,temperature,limit\n0,45000\n|:2: 2 fields where the header names 3
file|time_ms,temperature,limit\n0,"45000,85000\n|:2: a double-quoted field that never ends
file|time_ms,temperature,limit\n0,"45"000,85000\n|:2: text after a double-quoted field's closing quote
file|{"traceEvents":[]}|:1: not a trace of kesp-probe's, which is a JSON array of events
file|[\n{"name":"kesp","ph":"C","ts":0,"args":{"score":9}},\n{"name":"CPU","ph":"C","ts":0,"args":{"temperature":45.5}}\n]|:3: the temperature is not an integer
file|[\n{"name":"kesp","ph":"C","ts":-1,"args":{"score":9}}\n]|:2: a negative time stamp
file|[\n{"name":"kesp","ph":"C","ts":5,"args":{"score":9}},\n{"name":"kesp","ph":"C","ts":4,"args":{"score":9}}\n]|:3: the time goes backwards, to 0.004 ms after 0.005 ms
file|[\n{"name":"kesp","ph":"C","ts":0,"args":{"score":9}} x\n]|:2: not JSON
file|[\n{"name":"process_name","ph":"M","args":{"name":"kesp-probe"}}\n]|: a trace without a whole sample of kesp-probe's
fifo||: a FIFO without a writer
device||: not a regular file or a pipe
file|time_ms,temperature,limit\n0,45000,85000\n9300000000000,90000,85000\n|:3: a time past 9223372036854.775807 ms, the most a signed 64-bit count of nanoseconds holds: '9300000000000'
file|time_ms,temperature,limit\n0,99999999999999999999999,85000\n|:2: the temperature does not fit in 64 bits: '99999999999999999999999' (double-quote a field to write its text as it stands)
file|time_ms,temp\0erature,limit\n0,45000,85000\n|:1: unknown column 'temp\x00erature'; known: time_ms, then any of score, status, source, temperature, limit, seconds_left, platform_headroom, platform_status
huge|time_ms,temperature,limit\n0,45000,|:2: a field of 50000000 bytes, more than the 4096 a field may hold
file|[\n{"name":"kesp","ph":"C","ts":1e16,"args":{"score":9}}\n]|:2: a time stamp that is not a number of microseconds: '1e16'
file|[\n{"name":"kesp","ph":"C","ts":9300000000000000000,"args":{"score":9}}\n]|:2: a time stamp past 9223372036854775.807 us, the most a signed 64-bit count of nanoseconds holds: '9300000000000000000'
file|[\n{"name":"kesp","ph":"C","ts":0,"args":{"score":9}},\n{"name":"CPU","ph":"C","ts":0,"args":{"temperature":99999999999999999999999}}\n]|:3: the temperature does not fit in 64 bits: 99999999999999999999999
TABLE

# A pipe is read whole, in blocks (here some 450 kB, over several of them),
# until its writer closes it.
replay <(python3 -c '
print("time_ms,temperature,limit")
for k in range(30000):
    print("%d,%d,85000" % (k * 1000, 41000 + k))
') -- cat "$KESP_SENSOR_PATH"
expect "a pipe of 30,000 rows: read whole, the first row in place" "$out/$status/$err" "41000/0/"

# A FIFO whose writer never closes it is waited for, as a slow writer may
# be: kesp-simulate sets no deadline of its own, and a ctest TIMEOUT (its
# SIGKILL, here timeout's), or a stop signal, ends it there, before the
# program runs and with nothing of a run to leave behind.
mkfifo "$work/endless.csv"
sleep 60 <>"$work/endless.csv" &
writer=$!
set +e
err=$(timeout -s KILL 1 "${emulator[@]}" "$KESP_SIMULATE" --replay "$work/endless.csv" -- \
  /bin/sh -c 'echo ran' 2>&1)
status=$?
set -e
kill "$writer"
expect "a FIFO whose writer never closes: waited for until killed, nothing run" "$status/$err" "137/"

# A byte-order mark before the header, as some editors write it, is passed
# over.
printf '\xef\xbb\xbftime_ms,temperature,limit\n0,47000,85000\n' >"$work/marked.csv"
replay "$work/marked.csv" -- cat "$KESP_SENSOR_PATH"
expect "a byte-order mark before the header: accepted" "$out/$status/$err" "47000/0/"
finish
