#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Root without CAP_SYS_ADMIN, as a container's root runs by default, makes
# the simulated device in a user namespace, as an unprivileged user does: a
# plain run and a replay pass with the capability dropped by setpriv. Root
# stripped of every capability cannot map uid 0 there (Linux 5.12 and
# later): refused in one line naming CAP_SETFCAP. Skipped (77) without root,
# without setpriv, or where no user namespace can be made (a threaded
# runtime: an emulator's, a sanitizer's).
set -euo pipefail
source "$(dirname "$0")/../../support/common.sh"
[ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && [ -z "${KESP_THREADED_RUNTIME:-}" ] &&
  unshare --user true 2>/dev/null || { echo "skipped: needs root, setpriv and user namespaces"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kesp-capabilities-XXXXXX")
trap 'rm -rf "$work"' EXIT
no_admin=(setpriv --bounding-set=-sys_admin --inh-caps=-sys_admin --)

expect "CAP_SYS_ADMIN is gone under setpriv" \
  "$(( 0x$("${no_admin[@]}" sed -n 's/^CapEff:[[:space:]]*//p' /proc/self/status) >> 21 & 1 ))" "0"
set +e
"${no_admin[@]}" "$KESP_SIMULATE" -- /bin/true 2>"$work/err"
status=$?
set -e
expect "kesp-simulate -- /bin/true without CAP_SYS_ADMIN" "$status/$(cat "$work/err")" "0/"

# A replay: the second row is in force after the first's 100 ms.
printf 'time_ms,temperature,limit\n0,50000,85000\n100,60000,85000\n' >"$work/replay.csv"
set +e
out=$("${no_admin[@]}" "$KESP_SIMULATE" --replay "$work/replay.csv" -- /bin/sh -c \
  "cat $KESP_SENSOR_PATH; while [ \"\$(cat $KESP_SENSOR_PATH)\" != 60000 ]; do :; done; cat $KESP_SENSOR_PATH" \
  2>"$work/err")
status=$?
set -e
expect "a replay without CAP_SYS_ADMIN: each row in turn" "$(echo $out)/$status/$(cat "$work/err")" \
  "50000 60000/0/"

set +e
setpriv --bounding-set=-all --inh-caps=-all -- "$KESP_SIMULATE" -- /bin/true 2>"$work/err"
status=$?
set -e
expect "root with no capability: exit 125, one line naming CAP_SETFCAP" \
  "$status/$(wc -l <"$work/err")/$(grep -c 'needs CAP_SETFCAP to map uid 0' "$work/err")" "125/1/1"
finish
