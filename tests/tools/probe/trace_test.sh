#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kesp-probe --trace: JSON trace events on the simulated device, whole
# after --count, and valid JSON after an interrupt; the events as
# docs/recording-format.md writes them down.
# Usage: trace_test.sh PROBE SHARED_DIR
set -euo pipefail
source "$(dirname "$0")/../../support/common.sh"
probe=$1 shared=$2
work=$(mktemp -d "$shared/trace-test.XXXXXX")
cleanup() {
  end_simulated
  rm -rf "$work"
}
trap cleanup EXIT

# summary PERIOD_MS TRACE: parses TRACE as JSON and sums it up: the process
# named, the tracks with their values, the samples per track, whether every
# sample's timestamp is a whole number of microseconds at or after its time
# on the schedule, and the three events of a sample share a timestamp.
summary() {
  python3 -c '
import collections, json, sys
period = int(sys.argv[1])
events = json.load(open(sys.argv[2]))
names = [e["args"]["name"] for e in events if e["ph"] == "M" and e["name"] == "process_name"]
tracks = collections.defaultdict(list)
for e in events:
    if e["ph"] == "C":
        for key, value in e["args"].items():
            tracks["%s %s" % (e["name"], key)].append((e["ts"], value))
counts = {len(points) for points in tracks.values()}
stamps = [[ts for ts, _ in points] for points in tracks.values()]
scheduled = all(isinstance(ts, int) and ts >= k * period * 1000
                for points in stamps for k, ts in enumerate(points))
shared = all(points == stamps[0][:len(points)] for points in stamps)
values = sorted("%s=%s" % (name, "|".join(sorted({str(v) for _, v in points})))
                for name, points in tracks.items())
print(names, " ".join(values), sorted(counts), scheduled and shared)
' "$@"
}

simulate --share "$shared" -- "$probe" --watch 5 --count 4 --trace "$work/whole.json"
expect "--count 4: a JSON array, three tracks of four samples on schedule, the lines still printed" \
  "$(summary 5 "$work/whole.json")/$(tail -c 3 "$work/whole.json" | od -An -c | tr -d ' ')/$out/$status" \
  "['kesp-probe'] CPU temperature=45000 kesp score=5 kesp source=1 kesp status=0 thermal limit=55000 [4] True/\n]\n/"$'5\n5\n5\n5'"/0"

simulate --share "$shared" --no-sensor -- "$probe" --watch 5 --count 3 --trace "$work/no-sensor.json"
expect "missing sensor: no temperature track, score 0, status 1 (missing)" \
  "$(summary 5 "$work/no-sensor.json")/$status" \
  "['kesp-probe'] kesp score=0 kesp source=0 kesp status=1 thermal limit=55000 [3] True/0"

# Through the sources: the driver absent, the platform's headroom answers,
# in the platform's track beside the score's source.
simulate --share "$shared" --no-sensor --no-thermlmt --platform-api 31 --platform-headroom 0.85 \
  -- "$probe" --watch 5 --count 3 --trace "$work/platform.json"
expect "the platform's headroom: source 2, the platform's track, score 2" \
  "$(summary 5 "$work/platform.json")/$status" \
  "['kesp-probe'] kesp score=2 kesp source=2 kesp status=0 platform platform_headroom=0.85 platform platform_status=0 [3] True/0"

# valid_trace TRACE: whether TRACE is valid JSON with at least three samples.
valid_trace() {
  python3 -c '
import json, sys
try:
    events = json.load(open(sys.argv[1]))
except ValueError as error:
    sys.exit(print("invalid JSON:", error))
print("valid JSON,", len([e for e in events if e.get("name") == "kesp"]) >= 3)
' "$1"
}

# Stopped by each signal once a few samples are in: valid JSON, and the probe
# ends by the signal itself (kesp-simulate exits with 128 + its number).
for signal in INT:130 TERM:143 HUP:129; do
  trace=$work/stopped-${signal%:*}.json
  start_simulated "$work" --share "$shared" -- "$probe" --watch 10 --trace "$trace"
  # The opening, the process name and three samples of three events.
  wait_until 60 lines_at_least "$trace" 11 || { echo "FAIL  the probe did not start"; exit 1; }
  kill -s "${signal%:*}" "$background"
  wait_simulated
  expect "SIG${signal%:*} while recording: valid JSON with the samples so far, status ${signal#*:}" \
    "$(valid_trace "$trace")/$status" "valid JSON, True/${signal#*:}"
done

# Standard output closed under the probe, as when adb goes away: the next
# line raises SIGPIPE, which ends the trace too.
set +e
"${emulator[@]}" "$KESP_SIMULATE" --share "$shared" -- "${emulator[@]}" "$probe" --watch 10 \
  --trace "$work/pipe.json" | head -n 3 >/dev/null
status=${PIPESTATUS[0]}
set -e
expect "standard output closed while recording: valid JSON, status 141" \
  "$(valid_trace "$work/pipe.json")/$status" "valid JSON, True/141"
finish
