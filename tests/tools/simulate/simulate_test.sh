#!/usr/bin/env bash
# kesp-simulate reports what its program did and nothing of its own: every
# exit status and death by a signal come back as a shell gives them, the
# program holds the descriptors kesp-simulate was given and no others, and a
# command line it cannot use is refused before anything runs.
set -euo pipefail
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for code in 0 1 2 97 98 125 126 127; do
  simulate_host -- /bin/sh -c "exit $code"
  expect "exit $code comes back as $code, with nothing on standard error" "$status/$err" "$code/"
done
# shellcheck disable=SC2016
simulate_host -- /bin/sh -c 'kill -TERM $$'
expect "death by SIGTERM comes back as 143, with nothing on standard error" "$status/$err" "143/"

# Each open descriptor as /proc/self/fd/N=device:inode, as stat (which opens
# nothing of its own) sees it: run directly and on the device with the same
# descriptors, the lists match.
mapfile -t candidates < <(seq -f /proc/self/fd/%g 0 1023)
# shellcheck disable=SC2016
list=(/bin/sh -c 'exec stat -L -c %n=%d:%i "$@" 2>&-' sh "${candidates[@]}")
: >"$work/written"
{
  "${list[@]}" || true
  echo
  "${emulator[@]}" "$KESP_SIMULATE" -- "${list[@]}" || true
} >"$work/lists" 2>"$work/err" 5</dev/null 7>>"$work/written"
direct=$(sed '/^$/,$d' "$work/lists")
simulated=$(sed '1,/^$/d' "$work/lists")
expect "the program holds the descriptors it was given, no others" \
  "$simulated/$(cat "$work/err")" "$direct/"
expect "descriptors 5 and 7 were among them" "$(grep -c '^/proc/self/fd/[57]=' <<<"$simulated")" "2"

# The loader finds $ORIGIN, and sanitizers their threads, through the
# process's own entries: the path they give must lead to the program inside
# the root. The driver's entries stay where the library reads them.
# shellcheck disable=SC2016
simulate_host -- /bin/sh -c '
  test /proc/self/exe -ef /bin/sh && echo self
  test "$(readlink /proc/$$/exe)" -ef /bin/sh && echo pid
  test -s "$1" && test -s "$2" && echo entries' sh "$KESP_SENSOR_PATH" "$KESP_LIMIT_PATH"
expect "/proc/self and /proc/PID are the program's, beside the driver's entries" \
  "$out/$status" "self
pid
entries/0"

# The directory of temporary files shared, as /tmp may be: the host's is
# seen, not the device's own.
simulate_host --share "$(dirname "$work")" -- /bin/sh -c 'test -f "$0/written" && echo seen' "$work"
expect "--share $(dirname "$work") shows the host's directory" "$out/$status/$err" "seen/0/"

# The device's /dev holds the host's null, zero, full and urandom.
simulate_host -- /bin/sh -c 'echo hi >/dev/null && head -c 3 /dev/zero | od -An -tx1 &&
  ! echo hi 2>&- >/dev/full && head -c 100 /dev/urandom | wc -c'
expect "/dev/null, /dev/zero, /dev/full and /dev/urandom work on the device" "$out/$status/$err" \
  " 00 00 00
100/0/"

# A device that cannot be set up, a 100 kB sensor entry under a file size
# limit of 16 KiB, is refused in one line, exit 125, and leaves nothing on
# the host.
mkdir "$work/tmp"
big=$(printf '%100000s' '' | tr ' ' 7)
set +e
(trap '' XFSZ && ulimit -f 16 && TMPDIR=$work/tmp KESP_DEVICE_DIR=$work/tmp exec "${emulator[@]}" \
  "$KESP_SIMULATE" --sensor "$big" -- /bin/true) >/dev/null 2>"$work/err"
status=$?
set -e
mapfile -t left <"$work/err"
[[ ${left[0]:-} == "kesp-simulate: the simulated device could not"*": File too large" ]] &&
  left[0]="(too large)"
expect "a device that cannot be set up: exit 125, one line, nothing left on the host" \
  "$status/${left[*]}/$(ls -A "$work/tmp")" "125/(too large)/"

simulate_host --help
expect "--help names the entries at the library's paths" \
  "$(grep -c "^Runs PROGRAM with $KESP_SENSOR_PATH and $KESP_LIMIT_PATH holding" <<<"$out")/$status" "1/0"

simulate_host --share "$work/absent" -- /bin/sh -c 'echo ran'
expect "--share of a missing directory is refused in one line, exit 2" "$out/$status/$err" \
  "/2/kesp-simulate: --share $work/absent: No such file or directory (kesp-simulate --help for usage)"
simulate_host --share "$work/written" -- /bin/sh -c 'echo ran'
expect "--share of a file is refused in one line, exit 2" "$out/$status/$err" \
  "/2/kesp-simulate: --share $work/written: not a directory (kesp-simulate --help for usage)"
simulate_host -- "$work/absent"
expect "a program that is not there: exit 127 and one line" "$status/$err" \
  "127/kesp-simulate: cannot run $work/absent: No such file or directory (is its directory shared with --share?)"
finish
