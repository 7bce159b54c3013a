#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kesp-probe --trace killed by SIGKILL, which no process can hold back, at a
# random moment of its first 3 ms, 200 times, each over the trace the run
# before left, or over none: after every kill the path is absent (where no
# file was there), the previous file byte for byte, or a valid trace, whole
# JSON or cut off where the replay's reader takes it. A kill between the
# staged file's creation and its rename leaves that file, .kesp-probe-XXXXXX;
# how many are left is printed. Long: it runs in the release build alone.
# Usage: kills_test.sh PROBE
set -euo pipefail
source "$(dirname "$0")/../../support/common.sh"
probe=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

result=$(cd "$work" && python3 -c '
import collections, json, os, random, subprocess, sys, time
simulate, command = sys.argv[1], sys.argv[2:]
seen = collections.Counter()
bad = []

def replay_takes(path):
    return subprocess.run([simulate, "--replay", path, "--", "/bin/true"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

for run in range(200):
    trace = "killed.json"
    if run % 3 == 0 and os.path.exists(trace):
        os.unlink(trace)
    before = open(trace, "rb").read() if os.path.exists(trace) else None
    child = subprocess.Popen(command + ["--watch", "1", "--trace", trace],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(random.uniform(0, 0.003))
    child.kill()
    child.wait()
    if not os.path.exists(trace):
        seen["absent"] += 1
        if before is not None:
            bad.append("run %d: the previous file removed" % run)
        continue
    after = open(trace, "rb").read()
    if after == before:
        seen["previous"] += 1
        continue
    try:
        json.loads(after)
        seen["whole"] += 1
    except ValueError:
        if replay_takes(trace):
            seen["cut off"] += 1
        else:
            bad.append("run %d: %r" % (run, after[:60]))
            os.unlink(trace)
left = [name for name in os.listdir() if name.startswith(".kesp-probe-")]
print("bad:", len(bad), bad[:3], file=sys.stderr)
print(", ".join("%s %d" % item for item in sorted(seen.items())) + ";", len(left),
      "staged files left", file=sys.stderr)
print(len(bad))
' "$KESP_SIMULATE" "${emulator[@]}" "$probe")
expect "200 SIGKILLs within 3 ms of the start: the trace absent, the previous file or valid" \
  "$result" "0"
finish
