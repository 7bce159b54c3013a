#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kesp-simulate under signals, as a CI job or a terminal sends them: a signal
# ignored when it starts stays ignored for the program; a stop signal sent to
# kesp-simulate reaches the program once, as does a Ctrl-C from the terminal,
# and kesp-simulate exits as the program did; neither the program nor
# anything it started outlives kesp-simulate, SIGKILL and ctest's TIMEOUT
# included, and nothing of the device is left on the host.
set -euo pipefail
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"
work=$(mktemp -d)
launched=""
cleanup() {
  [ -z "$launched" ] || kill -KILL "$launched" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -c 0
# Where a device made on the host would be: it stays empty.
mkdir "$work/tmp"
export TMPDIR=$work/tmp KESP_DEVICE_DIR=$work/tmp
sim=("${emulator[@]}" "$KESP_SIMULATE")
printf 'time_ms,temperature,limit\n0,45000,85000\n10,50000,85000\n20,,unopenable\n' >"$work/loop.csv"

# running TOKEN: how many processes have TOKEN in their command line.
running() {
  TOKEN=$1 python3 -c '
import os
token = os.environ["TOKEN"].encode()
count = 0
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        count += token in open("/proc/%s/cmdline" % pid, "rb").read()
    except OSError:
        pass
print(count)'
}

# launch [kesp-simulate options] -- PROGRAM [ARG]...: kesp-simulate in the
# background with the stop signals at their defaults, as a CI job starts it;
# $launched is its pid. PROGRAM runs once $work/ready exists.
launch() {
  rm -f "$work/ready" "$work/stop"
  env --default-signal=INT,QUIT "${sim[@]}" --share "$work" "$@" >"$work/out" 2>"$work/err" &
  launched=$!
}
ended() {
  set +e
  wait "$launched"
  status=$?
  set -e
  launched=""
}

# Ignored as the program starts: what nohup and a shell's background job
# ignore, the program under kesp-simulate ignores as without it; and a
# SIGHUP under nohup ends neither. (An emulator handles the stop signals
# itself, whatever they were, so a native program exec'd from it starts
# with them at their defaults: those rows are for a native build.)
sigign='grep SigIgn /proc/self/status'
if [ ${#emulator[@]} -eq 0 ]; then
  plain=$(nohup /bin/sh -c "$sigign" 2>/dev/null)
  simulated=$(nohup "${sim[@]}" -- /bin/sh -c "$sigign" 2>/dev/null)
  expect "under nohup the program ignores what it would without kesp-simulate" "$simulated" "$plain"
  # shellcheck disable=SC2016
  plain=$(/bin/sh -c '/bin/sh -c "$0" & wait' "$sigign")
  # shellcheck disable=SC2016
  simulated=$(/bin/sh -c '"$@" -- /bin/sh -c "grep SigIgn /proc/self/status" & wait' sh "${sim[@]}")
  expect "in a shell's background job the program ignores what it would without kesp-simulate" \
    "$simulated" "$plain"
else
  echo "skip  inherited ignored signals: kesp-simulate runs under an emulator"
fi
nohup "${sim[@]}" --share "$work" -- /bin/sh -c ': >"$0/ready"; sleep 1' "$work" >/dev/null 2>&1 &
launched=$!
wait_until 60 test -e "$work/ready" || { echo "FAIL  the program did not start"; exit 1; }
kill -HUP "$launched"
ended
expect "SIGHUP to kesp-simulate under nohup: ignored by both, the program ends as it would" \
  "$status" "0"

# A stop signal sent to kesp-simulate's pid: the program dies by it, and
# kesp-simulate with 128+N; a program that handles it gets it once and
# exits as it likes.
for row in INT:130 TERM:143 HUP:129 QUIT:131; do
  signal=${row%:*}
  launch -- /bin/sh -c ': >"$0/ready"; exec sleep 30' "$work"
  wait_until 60 test -e "$work/ready" || { echo "FAIL  the program did not start"; exit 1; }
  kill -s "$signal" "$launched"
  ended
  expect "SIG$signal to kesp-simulate ends the program by it: status ${row#*:}" \
    "$status/$(cat "$work/err")" "${row#*:}/"
  # shellcheck disable=SC2016
  launch -- /bin/sh -c 'n=0; trap "n=\$((n + 1))" '"$signal"'
    : >"$0/ready"; until [ -e "$0/stop" ]; do sleep 0.02; done; echo "$n"; exit 7' "$work"
  wait_until 60 test -e "$work/ready" || { echo "FAIL  the program did not start"; exit 1; }
  kill -s "$signal" "$launched"
  sleep 0.5
  : >"$work/stop"
  ended
  expect "SIG$signal to kesp-simulate reaches a program that handles it once" \
    "$(cat "$work/out")/$status" "1/7"
done

# timeout(1) sends its SIGTERM to kesp-simulate and then to the whole
# process group, the program with it: the program gets it once.
rm -f "$work/ready" "$work/stop"
# shellcheck disable=SC2016
timeout 3 "${sim[@]}" --share "$work" -- /bin/sh -c 'n=0; trap "n=\$((n + 1))" TERM
  : >"$0/ready"; until [ -e "$0/stop" ]; do sleep 0.02; done; echo "$n"' "$work" >"$work/out" &
launched=$!
wait_until 60 test -e "$work/ready" || { echo "FAIL  the program did not start"; exit 1; }
sleep 3.5
: >"$work/stop"
ended
expect "timeout(1)'s SIGTERM to kesp-simulate and its group reaches the program once" \
  "$(cat "$work/out")/$status" "1/124"

# The same two copies the other way round, as a busy machine may deliver
# timeout(1)'s: kesp-simulate's first, the group's 50 ms later. The program
# gets one, not the one passed on and then the group's.
rm -f "$work/ready" "$work/stop"
# shellcheck disable=SC2016
setsid "${sim[@]}" --share "$work" -- /bin/sh -c 'n=0; trap "n=\$((n + 1))" TERM
  : >"$0/ready"; until [ -e "$0/stop" ]; do sleep 0.02; done; echo "$n"' "$work" >"$work/out" &
launched=$!
wait_until 60 test -e "$work/ready" || { echo "FAIL  the program did not start"; exit 1; }
kill -TERM "$launched"
sleep 0.05
kill -TERM -- "-$launched"
sleep 0.5
: >"$work/stop"
ended
expect "SIGTERM to kesp-simulate and 50 ms later to its group reaches the program once" \
  "$(cat "$work/out")/$status" "1/0"

# A run inside a run: SIGTERM sent from the host to the inner kesp-simulate
# reaches its program, which dies by it, and so both runs end with 143, at
# once rather than when the program's 20 s run out. The inner run is told
# from the outer by its shorter command line, which both hold the token in.
if [ -n "${KESP_THREADED_RUNTIME:-}" ]; then
  echo "skip  a run inside a run: this build's runtime starts threads, and a process with threads makes no user namespace"
else
  token="4$((7000000 + $$))"
  launch --share "$(dirname "$KESP_SIMULATE")" -- "${sim[@]}" --sensor "$token" --share "$work" \
    -- /bin/sh -c ': >"$0/ready"; exec sleep 20' "$work"
  wait_until 60 test -e "$work/ready" || { echo "FAIL  the program did not start"; exit 1; }
  inner=$(TOKEN=$token python3 -c '
import os
token = os.environ["TOKEN"].encode()
runs = []
for pid in filter(str.isdigit, os.listdir("/proc")):
    try:
        line = open("/proc/%s/cmdline" % pid, "rb").read()
    except OSError:
        continue
    if token in line.split(b"\0"):
        runs.append((len(line), pid))
print(min(runs)[1])')
  started=$(date +%s%N)
  kill -TERM "$inner"
  ended
  elapsed_ms=$((($(date +%s%N) - started) / 1000000))
  echo "      (ended ${elapsed_ms} ms after the signal)"
  # Bounded far above the few milliseconds it takes, far below the 20 s.
  expect "SIGTERM from the host to a run inside a run: both end by it, 143, well before 20 s" \
    "$status/$((elapsed_ms < 10000))" "143/1"
fi

# Ctrl-C on the terminal reaches the whole foreground process group, the
# program with it; kesp-simulate does not send it a second time.
# shellcheck disable=SC2016
program='n=0; trap "n=\$((n + 1))" INT; echo ready; i=0
while [ $i -lt 40 ]; do sleep 0.02; i=$((i + 1)); done; echo "got $n"'
expect "Ctrl-C on kesp-simulate's terminal reaches the program once, status 0" \
  "$(python3 - "${sim[@]}" -- /bin/sh -c "$program" <<'PYTHON'
import os, pty, re, sys
pid, terminal = pty.fork()
if pid == 0:
    os.execvp(sys.argv[1], sys.argv[1:])
seen = b""
sent = False
while True:
    try:
        chunk = os.read(terminal, 1024)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
    if not sent and b"ready" in seen:
        os.write(terminal, b"\x03")
        sent = True
_, status = os.waitpid(pid, 0)
# The terminal echoes the Ctrl-C before the line.
print(re.findall(r"got \d+", seen.decode()), os.waitstatus_to_exitcode(status))
PYTHON
)" "['got 1'] 0"

# SIGKILL of kesp-simulate during a replay that loops: a second later no
# process of the run is left, the program's own child neither.
# The program's processes are told by TOKEN, which is in their command lines
# only: two a run (this row's and the next's), so that runs side by side,
# whose shells' pids may follow each other, never count each other's.
export TOKEN=$((7700000 + 2 * $$))
# shellcheck disable=SC2016
launch --replay "$work/loop.csv" --loop -- \
  /bin/sh -c ': >"$0/ready"; sleep "$TOKEN" & exec sleep "$TOKEN"' "$work"
wait_until 60 test -e "$work/ready" || { echo "FAIL  the program did not start"; exit 1; }
before=$(running "$TOKEN")
kill -KILL "$launched"
ended
none_running() { [ "$(running "$1")" = 0 ]; }
wait_until 10 none_running "$TOKEN" || true
expect "SIGKILL of kesp-simulate: its 2 programs gone, nothing left on the host" \
  "$before/$(running "$TOKEN")/$(ls -A "$TMPDIR")" "2/0/"

# ctest's TIMEOUT on the add_test of an app's own test suite, as shown for
# apps: once it has timed out, no process of the run is left.
TOKEN=$((TOKEN + 1))
mkdir "$work/app"
cat >"$work/app/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(thermal NONE)
enable_testing()
add_test(NAME thermal COMMAND ${SIMULATE} --replay ${SCENARIO} --loop --
  /bin/sh -c "sleep $TOKEN & exec sleep $TOKEN")
set_tests_properties(thermal PROPERTIES TIMEOUT 2)
CMAKE
"${KESP_CMAKE:-cmake}" -S "$work/app" -B "$work/app/build" -DSCENARIO="$work/loop.csv" \
  "-DSIMULATE=$(IFS=';' && echo "${sim[*]}")" >/dev/null
set +e
"${KESP_CTEST:-ctest}" --test-dir "$work/app/build" >"$work/ctest.out" 2>&1
status=$?
set -e
wait_until 10 none_running "$TOKEN" || true
timed_out=$(grep -q '\*\*\*Timeout' "$work/ctest.out" && echo "timed out")
expect "ctest's TIMEOUT: the test timed out, no process of it left, nothing left on the host" \
  "$status/$timed_out/$(running "$TOKEN")/$(ls -A "$TMPDIR")" "8/timed out/0/"
finish
