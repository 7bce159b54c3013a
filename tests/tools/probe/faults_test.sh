#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kesp-probe under faults: outputs that fail or are closed,
# trace destinations that are not regular files or that fill up, and stop
# signals early, late or ignored. No file that was there before is removed,
# no trace is left invalid, and every failure is one line and a status.
# Usage: faults_test.sh PROBE
#
# The programs run on the host: without the driver's entries the library
# scores 0 and writes its diagnostic, which is what some cases need. The
# test runs in a mount namespace of its own, for a small tmpfs to fill.
set -euo pipefail
if [ -z "${KESP_FAULTS_NAMESPACE:-}" ]; then
  for how in -Urm -m; do
    if unshare "$how" true 2>/dev/null; then
      KESP_FAULTS_NAMESPACE=1 exec unshare "$how" "$0" "$@"
    fi
  done
fi
source "$(dirname "$0")/../../support/common.sh"
probe=$(realpath "$1")
work=$(mktemp -d)
helpers=()
cleanup() {
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null || true; done
  umount "$work/small" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The commands of the rows below run the probe as $P.
P="${emulator[*]} $probe"
export P

# run SNIPPET: runs a row's shell snippet in $work with errors to $work/err
# (unless it redirects them itself); sets $out and $status.
run() {
  set +e
  out=$(cd "$work" && timeout 60 bash -o pipefail -c "$1" 2>"$work/err")
  status=$?
  set -e
}

# error_line: standard error, less the library's diagnostics, as the count
# of lines and the first of them.
error_line() {
  local lines
  lines=$(grep -v '^Failed to open Tj path' "$work/err" || true)
  echo "$(grep -c . <<<"$lines" || true):${lines%%$'\n'*}"
}

# trace_state FILE: "none", "invalid", or "N samples" of a valid JSON trace.
trace_state() {
  python3 -c '
import json, os, sys
if not os.path.exists(sys.argv[1]):
    sys.exit(print("none"))
try:
    events = json.load(open(sys.argv[1]))
except ValueError:
    sys.exit(print("invalid"))
print(len([e for e in events if e.get("name") == "kesp"]), "samples")
' "$1"
}

# Standard output that fails or is closed: the failure is reported, never
# lost. With SIGPIPE ignored, a closed pipe ends a --watch loop.
for row in \
    "one sample|\$P >/dev/full" \
    "--watch 5 --count 5|\$P --watch 5 --count 5 >/dev/full" \
    "standard output closed|\$P >&-" \
    "--version|\$P --version >/dev/full" \
    "--help|\$P --help >/dev/full" \
    "--watch 5 into a pipe closed after a line, SIGPIPE ignored|trap '' PIPE; \$P --watch 5 | head -n 1 >/dev/null"; do
  run "${row#*|}"
  expect "${row%%|*}: one line on standard error and status 1" \
    "$(error_line | cut -c 1-44)/$status" "1:kesp-probe: cannot write standard output: /1"
done

# Descriptors 0-2 closed: the trace takes none of them, so it holds nothing
# but its own JSON; a closed standard output is still reported (status 1
# at the first line), a closed standard error only loses what is written to it.
for row in \
    "standard output closed|1 samples/1|>&- 2>/dev/null" \
    "standard error closed|3 samples/0|2>&-" \
    "standard input closed|3 samples/0|<&-" \
    "all three closed|1 samples/1|<&- >&- 2>&-"; do
  IFS='|' read -r what expected redirections <<<"$row"
  rm -f "$work/closed.json"
  run "\$P --watch 10 --count 3 --trace closed.json $redirections"
  expect "$what with --trace: the trace valid JSON with nothing else in it, status ${expected#*/}" \
    "$(trace_state "$work/closed.json")/$status" "$expected"
done

# No /dev/null to take the place of a closed standard input, as on a device
# without one: status 2, with its line.
if [ -n "${KESP_FAULTS_NAMESPACE:-}" ] && unshare -m true 2>/dev/null; then
  run "unshare -m sh -c 'mount -t tmpfs kesp-no-dev /dev && exec \$P --version <&-'"
  expect "no /dev/null for a closed standard input: one line, status 2" "$(error_line)/$status" \
    "1:kesp-probe: cannot open /dev/null for a closed standard descriptor: No such file or directory/2"
else
  echo "skip  no /dev/null: no mount namespace of its own here"
fi

# Trace destinations that are not regular files are refused before any
# sample, with one line and status 2, and left as they were: a device
# (through a link, so that /dev/full itself is never at stake), a FIFO that
# nobody reads (open would block for ever), and one that is read (a write
# could block for ever).
ln -s /dev/full "$work/full-link"
mkfifo "$work/unread" "$work/read"
# shellcheck disable=SC2217  # a reader that holds the FIFO open and never reads
sleep 60 <"$work/read" &
helpers+=($!)
for row in "a link to /dev/full|full-link|-L" "a FIFO nobody reads|unread|-p" \
           "a FIFO being read|read|-p"; do
  IFS='|' read -r what path kind <<<"$row"
  run "\$P --watch 10 --count 3 --trace $path"
  expect "kesp-probe --trace $what: refused, one line, status 2, nothing printed, the file still there" \
    "$(error_line)/$status/$out/$(test "$kind" "$work/$path" && echo kept)" \
    "1:kesp-probe: cannot write the trace $path: not a regular file/2//kept"
done

# A full file system, on a tmpfs of 8 KiB: a trace that cannot be begun is
# refused, and only a file the probe created is removed; one that fills up
# midway ends, valid, with the last sample that standard output printed.
mkdir "$work/small"
if [ -n "${KESP_FAULTS_NAMESPACE:-}" ] &&
   mount -t tmpfs -o size=8k kesp-faults "$work/small" 2>/dev/null; then
  fill() { dd if=/dev/zero of="$work/small/filler" bs=1k 2>/dev/null || true; }
  printf 'a previous trace\n' >"$work/small/there.json"
  fill
  run "\$P --watch 10 --count 3 --trace small/new.json"
  expect "a new trace on a full file system: refused with status 2, no file left" \
    "$(error_line)/$status/$(trace_state "$work/small/new.json")" \
    "1:kesp-probe: cannot write the trace small/new.json: No space left on device/2/none"
  run "\$P --watch 10 --count 3 --trace small/there.json"
  expect "a trace that was there, on a full file system: refused with status 2, the file kept as it was" \
    "$(error_line)/$status/$(cat "$work/small/there.json")/$(ls -A "$work/small")" \
    "1:kesp-probe: cannot write the trace small/there.json: No space left on device/2/a previous trace/filler
there.json"
  rm -f "$work/small/filler" "$work/small/there.json"
  run "\$P --watch 1 --trace small/filled.json"
  expect "a trace filling the file system: one line, status 1, valid JSON ending with the last sample printed" \
    "$(error_line)/$status/$(trace_state "$work/small/filled.json")" \
    "1:kesp-probe: cannot write the trace small/filled.json: No space left on device/1/$(grep -c . <<<"$out") samples"
else
  echo "skip  full file system cases: no mount namespace with a tmpfs of its own here"
fi

# Killed by SIGKILL, which no process can hold back, while the trace's
# opening is being written (strace holds that first pwrite up for 5 s, and
# the kill comes 1 s in): the path is as it was, absent or the previous
# file, never an empty or half-written one. Under an emulator strace would
# hold up the emulator's own writes, so the case runs on the host build.
if command -v strace >/dev/null && [ ${#emulator[@]} -eq 0 ]; then
  for previous in "" "a previous trace"; do
    rm -f "$work/killed.json" "$work"/.kesp-probe-*
    [ -z "$previous" ] || printf '%s\n' "$previous" >"$work/killed.json"
    (cd "$work" && exec strace -qq -f -o /dev/null -e trace=pwrite64 \
      -e inject=pwrite64:delay_enter=5000000:when=1 "$probe" --watch 10 --trace killed.json) \
      >/dev/null 2>&1 &
    tracer=$!
    helpers+=("$tracer")
    sleep 1
    traced=$(cut -d' ' -f1 "/proc/$tracer/task/$tracer/children")
    helpers+=("$traced")
    kill -KILL "$traced"
    wait "$tracer" 2>/dev/null || true  # strace dies of the signal its tracee died of
    state=absent
    [ ! -e "$work/killed.json" ] || state="'$(cat "$work/killed.json")'"
    expect "SIGKILL while the opening of a trace ${previous:+over '$previous' }is written: the path as it was" \
      "$state" "$([ -z "$previous" ] && echo absent || echo "'$previous'")"
  done
  run "\$P --watch 5 --count 2 --trace killed.json"
  expect "the next run replaces it with a whole trace" "$(trace_state "$work/killed.json")/$status" \
    "2 samples/0"
  rm -f "$work"/.kesp-probe-*
else
  echo "skip  SIGKILL while a trace begins: no strace, or an emulator's writes in between"
fi

# A stop signal at any moment of the start leaves no trace or a valid one,
# and nothing else: the probe is stopped 0 to 3 ms after it starts, 300
# times.
expect "stopped by SIGINT, SIGTERM or SIGHUP within 3 ms of starting, 300 times: every trace absent or valid, nothing else left" \
  "$(cd "$work" && python3 -c '
import json, os, random, signal, subprocess, sys, time
command = sys.argv[1:]
bad = []
for run in range(300):
    trace = "early-%d.json" % run
    child = subprocess.Popen(command + ["--watch", "10", "--trace", trace],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(random.uniform(0, 0.003))
    child.send_signal(random.choice([signal.SIGINT, signal.SIGTERM, signal.SIGHUP]))
    child.wait()
    if os.path.exists(trace):
        try:
            json.load(open(trace))
        except ValueError:
            bad.append(open(trace).read()[:40])
        os.unlink(trace)
print("invalid:", len(bad), bad[:2], "left:", [n for n in os.listdir() if n.startswith(".kesp-probe-")])
' "${emulator[@]}" "$probe")" "invalid: 0 [] left: []"

# A stop signal that the probe inherited as ignored stays ignored, with a
# trace as without: SIGHUP under nohup, SIGINT in a shell's background job.
# It then records on until SIGTERM, which ends it with a valid trace.
for row in "nohup|HUP|nohup \$P --watch 10 --trace ignored.json >/dev/null 2>&1 & echo \$! >pid; wait \$!" \
           "a background job of sh|INT|sh -c '\$P --watch 10 --trace ignored.json >/dev/null & echo \$! >pid; wait \$!' 2>/dev/null"; do
  IFS='|' read -r how signal command <<<"$row"
  rm -f "$work/pid" "$work/ignored.json"
  (cd "$work" && exec bash -c "$command") &
  waiter=$!
  wait_until 60 test -s "$work/pid" || { echo "FAIL  $how: the probe did not start"; exit 1; }
  wait_until 60 lines_at_least "$work/ignored.json" 6 || { echo "FAIL  $how: no samples"; exit 1; }
  kill -s "$signal" "$(cat "$work/pid")"
  before=$(wc -l <"$work/ignored.json")
  wait_until 60 lines_at_least "$work/ignored.json" $((before + 5)) || true
  alive=$(kill -0 "$(cat "$work/pid")" 2>/dev/null && echo alive || echo ended)
  kill -s TERM "$(cat "$work/pid")" 2>/dev/null || true
  set +e
  wait "$waiter"
  status=$?
  set -e
  expect "SIG$signal ignored by $how, then SIGTERM: recording on after SIG$signal, then status 143, the trace valid" \
    "$alive/$status/$(trace_state "$work/ignored.json" | cut -d' ' -f2)" "alive/143/samples"
done
finish
