#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The status of every kind of failure, from libkesp_read.so as it ships, on
# the simulated device at the driver's fixed paths: what kesp_read() fills,
# that it keeps errno, dates the reading, and writes nothing (no output,
# the entries as they were). The program is the process the device runs, so
# that a sanitizer finds its own entries in /proc.
# Usage: statuses_test.sh PRINT_READING BUILD_DIR
set -euo pipefail
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"
print=$1 build=$2
sensor=$KESP_SENSOR_PATH limit=$KESP_LIMIT_PATH
thresholds=$KESP_LIMIT_THRESHOLDS

# The errno values, as the C library names them (the same on every Linux ABI).
ENOENT=2 ENXIO=6 EAGAIN=11 EACCES=13 ENOTDIR=20 EISDIR=21

# case_of WHAT EXPECTED [kesp-simulate options] [-- SHELL COMMANDS run on
# the device first, as root, ending in exec "$@", which runs the program in
# the shell's place]
case_of() {
  local what=$1 expected=$2
  shift 2
  local options=() prepare='exec "$@"'
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && prepare=$2
  simulate_host --share "$build" "${options[@]}" -- /bin/sh -c "$prepare" sh \
    "${emulator[@]}" "$print" "$sensor" "$limit"
  expect "$what" "$out/$err/$status" "status=$expected
errno kept
timed
entries unchanged//0"
}

reading() { echo "$1 entry=$2 error=$3 temperature=$4 limit=$5 headroom=${6:-0} score=${7:-0}"; }

case_of "both entries read: a reading, the headroom and the score" \
  "$(reading 0 0 0 45000 55000 10000 5)"
case_of "sensor missing" "$(reading 1 1 $ENOENT 0 55000)" --no-sensor
case_of "limit missing" "$(reading 1 2 $ENOENT 45000 0)" --no-thermlmt
case_of "both missing: the sensor is named" "$(reading 1 1 $ENOENT 0 0)" --no-sensor --no-thermlmt
case_of "sensor's directory a file: missing, ENOTDIR" "$(reading 1 1 $ENOTDIR 0 55000)" -- \
  "rm -r ${sensor%/*} && echo x >${sensor%/*} && exec \"\$@\""
case_of "sensor unopenable (a socket): ENXIO" "$(reading 3 1 $ENXIO 0 55000)" --unopenable-sensor
case_of "limit unopenable (a socket): ENXIO" "$(reading 3 2 $ENXIO 45000 0)" --unopenable-thermlmt
case_of "sensor a directory: unreadable, EISDIR" "$(reading 4 1 $EISDIR 0 55000)" -- \
  "rm $sensor && mkdir $sensor && exec \"\$@\""
case_of "limit a directory: unreadable, EISDIR" "$(reading 4 2 $EISDIR 45000 0)" -- \
  "rm $limit && mkdir $limit && exec \"\$@\""
# A permission refusal that root meets too: mode 000, read without the
# capabilities that override file modes.
refused="chmod 000 ENTRY && exec setpriv --inh-caps=-dac_override,-dac_read_search \
--bounding-set=-dac_override,-dac_read_search -- \"\$@\""
case_of "sensor of mode 000 without CAP_DAC_OVERRIDE: refused, EACCES" \
  "$(reading 2 1 $EACCES 0 55000)" -- "${refused/ENTRY/$sensor}"
case_of "limit of mode 000 without CAP_DAC_OVERRIDE: refused, EACCES" \
  "$(reading 2 2 $EACCES 45000 0)" -- "${refused/ENTRY/$limit}"
# A FIFO without a writer reads as empty; one whose writer (here the
# shell's descriptor 3, which the program inherits) has written nothing
# fails its read with EAGAIN. Either returns at once: a call that waited
# would be killed 10 s on (by a watcher the shell leaves, as the program
# must stay the process the device runs), and the status would show it.
deadline='{ sleep 10; kill -KILL $$; } & exec "$@"'
case_of "sensor a FIFO without a writer: no number, at once" "$(reading 5 1 0 0 55000)" -- \
  "rm $sensor && mkfifo $sensor || exit 1; $deadline"
case_of "limit a FIFO whose writer wrote nothing: unreadable, EAGAIN, at once" \
  "$(reading 4 2 $EAGAIN 45000 0)" -- "rm $limit && mkfifo $limit && exec 3<>$limit || exit 1; $deadline"
case_of "sensor empty: no number" "$(reading 5 1 0 0 55000)" --sensor ""
case_of "sensor not a number" "$(reading 5 1 0 0 55000)" --sensor "hot"
case_of "limit with four fields: no number" "$(reading 5 2 0 45000 0)" --thermlmt "1,2,3,4"
case_of "sensor past 32 bits: out of range" "$(reading 6 1 0 0 55000)" --sensor "2147483648"
case_of "limit past 32 bits: out of range" "$(reading 6 2 0 45000 0)" --thermlmt "$thresholds,-2147483649"
case_of "sensor negative: the value kept" "$(reading 7 1 0 -1 55000)" --sensor "-1"
case_of "limit negative: the value kept" "$(reading 7 2 0 45000 -5)" --thermlmt "$thresholds,-5"
case_of "sensor negative and limit missing: the sensor is named" "$(reading 7 1 0 -1 0)" \
  --sensor "-1" --no-thermlmt
case_of "both at their extremes" "$(reading 0 0 0 0 2147483647 2147483647 9)" --sensor "0" \
  --thermlmt "$thresholds,2147483647"
case_of "above the limit" "$(reading 0 0 0 90000 85000 -5000 -2)" --sensor "90000" \
  --thermlmt "$thresholds,85000"
finish
