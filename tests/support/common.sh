# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# Helpers for the tests that run programs on the simulated device.
# KESP_EMULATOR, a CMake list, is the command that runs target programs (empty
# for a host build); KESP_SIMULATE is the path of kesp-simulate.

# KESP_ENTRIES, the build's kesp_entries.sh, gives the entry paths and the
# simulated device's limit thresholds (KESP_SENSOR_PATH, KESP_LIMIT_PATH,
# KESP_LIMIT_THRESHOLDS).

IFS=';' read -r -a emulator <<<"${KESP_EMULATOR:-}"
# shellcheck source=/dev/null
[ -z "${KESP_ENTRIES:-}" ] || source "$KESP_ENTRIES"
# The project's Python packages (packaging/kesp_dev, tools/py/kesp_tools) for
# the checks written in Python, found through PYTHONPATH; no bytecode written
# into the tree.
_kesp_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
PYTHONPATH="$_kesp_root/packaging:$_kesp_root/tools/py${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONPATH PYTHONDONTWRITEBYTECODE=1
failures=0
# What simulate, simulate_host and wait_simulated hand back to the test that
# sourced this file: the program's standard output and error, and its status.
# shellcheck disable=SC2034  # read by that test, not here
out="" err="" status=0
wrapper=()  # a host command to run the target program through, such as timeout

# simulate_host [kesp-simulate options] -- PROGRAM [ARG]...: runs a program
# of the build host (a shell, say) on the simulated device, kesp-simulate
# itself under the emulator; sets $out, $err and $status.
# shellcheck disable=SC2034  # $out, $err and $status are the test's
simulate_host() {
  local errfile
  errfile=$(mktemp)
  set +e
  out=$("${emulator[@]}" "$KESP_SIMULATE" "$@" 2>"$errfile")
  status=$?
  set -e
  err=$(cat "$errfile")
  rm -f "$errfile"
}

# simulate [kesp-simulate options] -- PROGRAM [ARG]...: the same for a target
# program, which runs under the emulator and the wrapper.
simulate() {
  local options=()
  while [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  simulate_host "${options[@]}" -- "${wrapper[@]}" "${emulator[@]}" "$@"
}

# expect WHAT ACTUAL EXPECTED
expect() {
  if [ "$2" == "$3" ]; then
    echo "ok    $1"
  else
    echo "FAIL  $1"
    echo "      expected: $(printf '%q' "$3")"
    echo "      actual:   $(printf '%q' "$2")"
    failures=$((failures + 1))
  fi
}

finish() {
  [ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
}

# start_simulated DIR [kesp-simulate options] -- PROGRAM [ARG]...: runs a
# target program on the simulated device in the background, its output in
# DIR/out and DIR/err; $background is kesp-simulate's pid, to which a stop
# signal for the program is sent. A shell starts a background job with
# SIGINT and SIGQUIT ignored, which kesp-simulate would keep: they are put
# back to their defaults here.
start_simulated() {
  local dir=$1
  shift
  local options=()
  while [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  env --default-signal=INT,QUIT "${emulator[@]}" "$KESP_SIMULATE" "${options[@]}" -- \
    "${emulator[@]}" "$@" >"$dir/out" 2>"$dir/err" &
  background=$!
}

# wait_simulated: waits for the program start_simulated started; sets $status.
# shellcheck disable=SC2034  # $status is the test's
wait_simulated() {
  set +e
  wait "$background"
  status=$?
  set -e
  background=""
}

# end_simulated: ends a program start_simulated left running, as when a
# check failed before it ended (for an EXIT trap).
end_simulated() {
  [ -z "${background:-}" ] || kill "$background" 2>/dev/null || true
}

# device_root: where the device of the program start_simulated started is
# seen from the host, once the program runs: the root of kesp-simulate's
# child, which made the device in a mount namespace of its own.
device_root() {
  local child
  read -r child _ <"/proc/$background/task/$background/children"
  echo "/proc/$child/root"
}

# program_pid: the PID, as the host knows it, of the program start_simulated
# started, once it runs: the child of the run's init, which is the child of
# kesp-simulate's child (device_run.h has the processes of a run).
program_pid() {
  local pid=$background
  for _ in keeper init program; do
    read -r pid _ <"/proc/$pid/task/$pid/children"
  done
  echo "$pid"
}

# wait_until SECONDS COMMAND...: polls until COMMAND succeeds; fails after SECONDS.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# lines_at_least FILE N: whether FILE exists and has at least N lines.
lines_at_least() { [ -f "$1" ] && [ "$(wc -l <"$1")" -ge "$2" ]; }

# device_options OPTIONS: the kesp-simulate options of a table's row, in
# $device, where --sensor=TEXT and --thermlmt=TEXT stand for the entry
# holding TEXT as the driver writes it, with its line end.
device_options() {
  device=()
  local word
  for word in $1; do
    case $word in
      --sensor=* | --thermlmt=*) device+=("${word%%=*}" "${word#*=}"$'\n') ;;
      *) device+=("$word") ;;
    esac
  done
}
