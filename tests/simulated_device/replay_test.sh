#!/usr/bin/env bash
# kesp-simulate --replay: what each field of a scenario puts in its entry,
# the program's exit status passed through, --loop and --speed, and every
# file that is no scenario refused in one line, exit 2, before the program
# runs. When the entries change is the round trip's to check. The fields
# are as docs/recording-format.md writes them down.
set -euo pipefail
# shellcheck source=../scripts/common.sh
source "$(dirname "$0")/../scripts/common.sh"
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

# Files that are no scenario: FILE CONTENT (\n between lines) | the line.
name=$work/bad.csv
while IFS='|' read -r content expected; do
  if [ "$content" == "(none)" ]; then
    rm -f "$name"
  else
    printf '%b' "$content" >"$name"
  fi
  replay "$name" -- /bin/sh -c 'echo ran'
  expect "refused: $expected" "$out/$status/$err" "/2/kesp-simulate: $name$expected"
done <<'TABLE'
(none)|: No such file or directory
|: empty; a scenario starts with the header time_ms,score,temperature,limit
0,45000,85000\n|:1: no header; the first line names the columns: time_ms, score (which may be left out), temperature and limit
time_ms,temp,limit\n0,45000,85000\n|:1: unknown column 'temp'; the columns are time_ms, score (which may be left out), temperature and limit
time_ms,temperature\n0,45000\n|:1: no column 'limit'; the columns are time_ms, score (which may be left out), temperature and limit
time_ms,temperature,limit,limit\n|:1: the column 'limit' twice
time_ms,temperature,limit\n|: no rows after the header
time_ms,temperature,limit\nsoon,45000,85000\n|:2: a time that is not a number of milliseconds: 'soon'
time_ms,temperature,limit\n1e3,45000,85000\n|:2: a time that is not a number of milliseconds: '1e3'
time_ms,temperature,limit\n,45000,85000\n|:2: a time that is not a number of milliseconds: ''
time_ms,temperature,limit\n-5,45000,85000\n|:2: a negative time: -5
time_ms,temperature,limit\n0,45000,85000\n200,45000,85000\n100.5,45000,85000\n|:4: the time goes backwards, to 100.5 ms after 200 ms
time_ms,temperature,limit\n0,45.5,85000\n|:2: the temperature is not an integer: '45.5' (double-quote a field to write its text as it stands)
time_ms,temperature,limit\n0,45000,hot\n|:2: the limit is not an integer: 'hot' (double-quote a field to write its text as it stands)
time_ms,temperature,limit\n0,45000\n|:2: 2 fields where the header names 3
time_ms,temperature,limit\n0,"45000,85000\n|:2: a double-quoted field that never ends
time_ms,temperature,limit\n0,"45"000,85000\n|:2: text after a double-quoted field's closing quote
{"traceEvents":[]}|:1: not a trace of kesp-probe's, which is a JSON array of events
[\n{"name":"kesp","ph":"C","ts":0,"args":{"score":9}},\n{"name":"CPU","ph":"C","ts":0,"args":{"temperature":45.5}}\n]|:3: the temperature is not an integer
[\n{"name":"kesp","ph":"C","ts":-1,"args":{"score":9}}\n]|:2: a negative time stamp
[\n{"name":"kesp","ph":"C","ts":5,"args":{"score":9}},\n{"name":"kesp","ph":"C","ts":4,"args":{"score":9}}\n]|:3: the time goes backwards, to 0.004 ms after 0.005 ms
[\n{"name":"kesp","ph":"C","ts":0,"args":{"score":9}} x\n]|:2: not JSON
[\n{"name":"process_name","ph":"M","args":{"name":"kesp-probe"}}\n]|: a trace without a whole sample of kesp-probe's
TABLE
finish
