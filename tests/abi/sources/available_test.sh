#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# One "available" for every binding: the devices of this table, each asked
# once at start whether kesp answers and from which source, as
# kesp_available() of libkesp_read.so says. Each row gives the device
# (kesp-simulate's options, the stand-in libandroid.so of an API level
# among them), the same device as a recording's row (for the Unity Editor,
# which replays a recording in place of a device) and the source.
#
# The reader prints one line, "available=true|false source=N" (N the
# library's kesp_source): the C reader (print_available.c) on the
# simulated device, and with --binding NAME the binding's (a JVM, Mono, the
# Unreal check program) given the same device; with --binding unity-editor
# the reader runs on the host, given a recording of the row's as its last
# argument.
# Usage: available_test.sh PRINT_AVAILABLE BUILD_DIR
#        available_test.sh --binding NAME [--share DIR]... -- READER [ARG]...
set -euo pipefail
usage="usage: available_test.sh PRINT_AVAILABLE BUILD_DIR | --binding NAME [--share DIR]... -- READER [ARG]..."
case ${1:-} in
  -h | --help) echo "$usage"; exit 0 ;;
esac
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"
binding=c shares=()
if [ "${1:-}" = --binding ]; then
  [ $# -ge 4 ] || { echo "$usage" >&2; exit 2; }
  binding=$2
  shift 2
  while [ "$1" = --share ]; do shares+=(--share "$2"); shift 2; done
  [ "$1" = -- ] || { echo "available_test.sh: -- READER expected after --binding NAME" >&2; exit 2; }
  shift
  reader=("$@")
else
  [ $# -eq 2 ] || { echo "$usage" >&2; exit 2; }
  reader=("$1")
  shares=(--share "$2")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

NONE=0 DRIVER=1 HEADROOM=2 STATUS=3  # kesp_source
absent="--no-sensor --no-thermlmt"

# row WHAT DEVICE RECORDED_ROW SOURCE: RECORDED_ROW is the row's fields of
# temperature, limit, platform_headroom and platform_status.
row() {
  local what="$1 ($binding)" source=$4 device=()
  read -r -a device <<<"$2"
  local answer="available=true source=$source"
  [ "$source" -ne $NONE ] || answer="available=false source=$source"
  if [ "$binding" = unity-editor ]; then
    printf '%s\n' time_ms,temperature,limit,platform_headroom,platform_status "0,$3" >"$work/row.csv"
    out=$("${reader[@]}" "$work/row.csv" 2>&1) && status=0 || status=$?
    err=""
  elif [ "$binding" = c ]; then
    simulate "${shares[@]}" "${device[@]}" -- "${reader[@]}"
  else
    simulate_host "${shares[@]}" "${device[@]}" -- "${reader[@]}"
  fi
  expect "$what" "$out//$err/$status" "$answer///0"
}

row "both entries readable" "" "45000,55000,," $DRIVER
row "the sensor missing" "--no-sensor" ",55000,," $NONE
row "the limit missing" "--no-thermlmt" "45000,,," $NONE
row "the sensor unopenable" "--unopenable-sensor" "unopenable,55000,," $NONE
row "the limit unopenable" "--unopenable-thermlmt" "45000,unopenable,," $NONE
row "a sensor holding no number, no limit entry" "--sensor hot --no-thermlmt" '"hot",,,' $NONE
row "a negative sensor, the driver's unavailable" "--sensor -5" "-5,55000,," $NONE
row "the platform only, its headroom (API 31)" "$absent --platform-api 31 --platform-headroom 0.5" \
  ",,0.5,0" $HEADROOM
row "the platform only, its status alone (API 30)" "$absent --platform-api 30 --platform-status 2" \
  ",,,2" $STATUS
row "a sensor holding no number, no limit entry, and the platform" \
  "--sensor hot --no-thermlmt --platform-api 31 --platform-headroom 0.5" '"hot",,0.5,0' $HEADROOM
row "both entries readable and the platform: the driver first" \
  "--platform-api 31 --platform-headroom 0.5" "45000,55000,0.5,0" $DRIVER
row "a platform without thermal calls (API 29)" "$absent --platform-api 29 --platform-status 2" \
  ",,," $NONE
row "a headroom out of range, whatever the status" "$absent --platform-api 31 --platform-headroom 11" \
  ",,11,0" $NONE
row "nothing" "$absent" ",,," $NONE
finish
