#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The sources end to end: libkesp_read.so as it ships, at its fixed paths
# on the simulated device, with the stand-in libandroid.so of each API
# level kesp-simulate puts on the program's library path. Each row gives
# the device (kesp-simulate's options), the reader's arguments, the lines
# it prints (one per reading that differs from the one before; ";"
# between lines) and, where the row counts them, how many times the
# platform's headroom was asked.
#
# The bindings run the same rows through their own readers, which print the
# same lines (tests/bindings/*/...SourcesCheck...): with --binding NAME the
# reader is a host program (a JVM, Mono, a check program) given the row's
# reader arguments, --share passes the directories it needs to the device,
# and the rows that only the C reader can run (--driver-only) are left out,
# and for the Unreal plugin, which opts in to no zone, those of a zone.
# A row's expectation for the binding java-context (Java given a Context,
# whose PowerManager gives the headroom on API 30) is its own where the
# row says so.
# Usage: sources_test.sh PRINT_SOURCES BUILD_DIR (shared with the device: under an
#          emulator the program is an argument, and its directory is not found)
#        sources_test.sh --binding NAME [--share DIR]... -- READER [ARG]...
set -euo pipefail
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"
binding=c shares=()
if [ "${1:-}" = --binding ]; then
  binding=$2
  shift 2
  while [ "$1" = --share ]; do shares+=(--share "$2"); shift 2; done
  [ "$1" = -- ] || { echo "sources_test.sh: -- READER expected after --binding NAME" >&2; exit 2; }
  shift
  reader=("$@")
else
  reader=("$1")
  shares=(--share "$2")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The values of kesp_read.h's enums, and the errno values the rows meet
# (the same on every Linux ABI).
NONE=0 DRIVER=1 HEADROOM=2 STATUS=3 ZONE=4             # kesp_source
READING=0 MISSING=1 UNREADABLE=4 NEGATIVE=7 NOT_READY=10 # kesp_status
E_NONE=0 E_SENSOR=1 E_PLATFORM=3 E_ZONE=4               # kesp_entry
ENOENT=2 EIO=5 EAGAIN=11 ENOSYS=38
NOT_ASKED=-2  # KESP_PLATFORM_STATUS_NONE

# line SOURCE STATUS ENTRY ERROR SCORE PLATFORM_STATUS PLATFORM_HEADROOM
line() {
  echo "source=$1 status=$2 entry=$3 error=$4 score=$5 platform_status=$6 platform_headroom=$7"
}

# headroom_asks FILE: the headroom asks in a call log of the stand-in's.
headroom_asks() { grep -c '^headroom ' "$1" || true; }

absent="--no-sensor --no-thermlmt"
# row WHAT DEVICE ARGS EXPECTED [HEADROOM_ASKS] [CONTEXT_EXPECTED]
row() {
  local what="$1 ($binding)" asks=${5:-} expected=$4
  local device=() args=()
  read -r -a device <<<"$2"
  read -r -a args <<<"$3"
  if [ "$binding" != c ]; then
    [[ " $3 " != *" --driver-only "* && " $3 " != *" --platform-only "* ]] || return 0
    # The Unreal plugin reads one shared state, which opts in to no zone.
    [[ $binding != unreal || " $3 " != *" --zone "* ]] || return 0
    [ "$binding" != java-context ] || expected=${6:-$expected}
  fi
  : >"$work/calls"
  [ -z "$asks" ] || device+=(--platform-calls "$work/calls")
  if [ "$binding" = c ]; then
    simulate "${shares[@]}" "${device[@]}" -- "${reader[@]}" "${args[@]}"
  else
    simulate_host "${shares[@]}" "${device[@]}" -- "${reader[@]}" "${args[@]}"
  fi
  expect "$what" "$out//$err/$status" "${expected//;/$'\n'}///0"
  [ -z "$asks" ] || expect "$what: the headroom asked $asks time(s)" \
    "$(headroom_asks "$work/calls")" "$asks"
}

row "the driver present: its reading, the platform not needed" \
  "--platform-api 31 --platform-headroom 0.5" "" \
  "$(line $DRIVER $READING $E_NONE 0 5 $NOT_ASKED nan)"
row "the driver absent, API 23: no thermal calls in libandroid.so" \
  "$absent --platform-api 23" "" \
  "$(line $NONE $MISSING $E_PLATFORM $ENOSYS 0 $NOT_ASKED nan)"
row "the driver absent, API 29: no thermal calls yet" \
  "$absent --platform-api 29 --platform-status 2" "" \
  "$(line $NONE $MISSING $E_PLATFORM $ENOSYS 0 $NOT_ASKED nan)"
# Java given a Context answers from PowerManager's headroom, from the first
# ask with the hook: kesp_sources_init() asks without one, so the status
# stands for the first second.
row "the driver absent, API 30: the status alone (MODERATE scores 1); Java given a Context, PowerManager's headroom a second on (0.8 scores 3)" \
  "$absent --platform-api 30 --platform-status 2 --platform-headroom 0.8" "--reads 30 --hz 10" \
  "$(line $STATUS $READING $E_NONE 0 1 2 nan)" "" \
  "$(line $STATUS $READING $E_NONE 0 1 2 nan);$(line $HEADROOM $READING $E_NONE 0 3 2 0.80)"
row "the driver absent, API 31: the headroom (0.5 scores 7)" \
  "$absent --platform-api 31 --platform-headroom 0.5 --platform-status 1" "" \
  "$(line $HEADROOM $READING $E_NONE 0 7 1 0.50)"
row "the driver absent, API 35: the headroom (0.85 scores 2)" \
  "$absent --platform-api 35 --platform-headroom 0.85" "" \
  "$(line $HEADROOM $READING $E_NONE 0 2 0 0.85)"
row "a NaN headroom: the status alone (SEVERE scores 0)" \
  "$absent --platform-api 31 --platform-headroom nan --platform-status 3" "" \
  "$(line $STATUS $READING $E_NONE 0 0 3 nan)"
row "no skin threshold: every headroom NaN, the status alone (NONE scores 7)" \
  "$absent --platform-api 35 --platform-headroom 0.5 --platform-no-skin" "" \
  "$(line $STATUS $READING $E_NONE 0 7 0 nan)"
row "no headroom and the status ERROR: unreadable, EIO" \
  "$absent --platform-api 30 --platform-status -1" "" \
  "$(line $NONE $UNREADABLE $E_PLATFORM $EIO 0 -1 nan)"
row "the manager NULL at first: not ready, then ready when asked again a second on" \
  "$absent --platform-api 31 --platform-headroom 0.5 --platform-not-ready 1" "--reads 25 --hz 10" \
  "$(line $NONE $NOT_READY $E_PLATFORM $EAGAIN 0 $NOT_ASKED nan);$(line $HEADROOM $READING $E_NONE 0 7 0 0.50)"
row "the manager never ready: not ready, EAGAIN" \
  "$absent --platform-api 31 --platform-headroom 0.5 --platform-not-ready 1000" "" \
  "$(line $NONE $NOT_READY $E_PLATFORM $EAGAIN 0 $NOT_ASKED nan)"
row "asked faster than once a second: 30 reads in half a second, one ask" \
  "$absent --platform-api 31 --platform-headroom 0.5" "--reads 30 --hz 60" \
  "$(line $HEADROOM $READING $E_NONE 0 7 0 0.50)" 1
row "a zone opted in, no platform: the zone (48000 against 55000 scores 3)" \
  "$absent --zone cpu-0=48000" "--zone cpu 55000" \
  "$(line $ZONE $READING $E_NONE 0 3 $NOT_ASKED nan)"
row "a zone not opted in: no source, the platform missing" \
  "$absent --zone cpu-0=48000" "" \
  "$(line $NONE $MISSING $E_PLATFORM $ENOENT 0 $NOT_ASKED nan)"
row "a zone opted in, the platform's headroom first" \
  "$absent --platform-api 31 --platform-headroom 0.5 --zone cpu-0=48000" "--zone cpu 55000" \
  "$(line $HEADROOM $READING $E_NONE 0 7 0 0.50)"
row "a zone of the second type listed, negative: the zone's value kept" \
  "$absent --zone gpu=40000 --zone cpu-1=-5" "--zone cpu 55000" \
  "$(line $NONE $NEGATIVE $E_ZONE 0 0 $NOT_ASKED nan)"
row "the driver alone, absent: the sensor missing" \
  "$absent --platform-api 31 --platform-headroom 0.5" "--driver-only" \
  "$(line $NONE $MISSING $E_SENSOR $ENOENT 0 $NOT_ASKED nan)" 0

# The rest is the C reader's alone: a replay's change, and kesp-simulate's
# own options, once.
[ "$binding" = c ] || { finish; exit 0; }

# The platform's answer changing while the program reads, as a replay
# changes it: once the program has printed its first reading, the headroom
# file on the device is replaced whole, and the next ask (a second after the
# first at most) gives the new headroom. The program reads for 30 s at most.
start_simulated "$work" "${shares[@]}" --no-sensor --no-thermlmt --platform-api 31 \
  --platform-headroom 0.5 -- \
  "${reader[@]}" --reads 300 --hz 10 --lines 2
trap 'end_simulated; rm -rf "$work"' EXIT
if wait_until 60 lines_at_least "$work/out" 1; then
  headroom=$(device_root)/dev/kesp-platform/headroom
  printf '0.85\n' >"$headroom.new" && mv "$headroom.new" "$headroom"
fi
wait_simulated
expect "a headroom rewritten on the device while the program reads: the next ask gives it" \
  "$(cat "$work/out")//$(cat "$work/err")/$status" \
  "$(line $HEADROOM $READING $E_NONE 0 7 0 0.50)
$(line $HEADROOM $READING $E_NONE 0 2 0 0.85)///0"

# The options refused in one line, before anything runs.
refused() {
  simulate_host "$@" -- /bin/true
  expect "refused: $*" "$status/$(wc -l <<<"$err")" "2/1"
}
refused --platform-api 31 --platform-headroom high
refused --platform-api 31 --platform-headroom inf
refused --platform-api 31 --platform-status 7
refused --platform-api 31 --platform-status -2
refused --platform-api 27
refused --platform-headroom 0.5
refused --zone =48000
finish
