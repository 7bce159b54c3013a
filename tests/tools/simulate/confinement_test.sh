#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The simulated device confines its program as it says: a program that tries
# every way out it knows (kesp-escape-attempts: remounting /usr read-write,
# unmounting the device, chroot tricks, a descriptor kept open, "..",
# another process's root, a path where nothing was shared) reaches nothing
# of the host, as root and as a user without privileges; a file it tries to
# make in a host directory that was not shared is not made.
set -euo pipefail
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"
case ${1:-} in
  --help) sed -n '3,/^set /p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  /*) attempts=$1 ;;
  *) echo "usage: confinement_test.sh PATH-OF-kesp-escape-attempts" >&2; exit 2 ;;
esac
# The host's side lies outside /tmp, which the device's memory file system
# covers in the run's mount namespace: a way out would find it there.
work=$(mktemp -d)
host=$(mktemp -d /var/tmp/kesp-confinement.XXXXXX)
trap 'rm -rf "$work" "$host"' EXIT
# Everything readable, and the host directory writable, by the user the
# run is tried as: what holds it back is the device, not the permissions.
chmod 755 "$work" "$host"
mkdir -m 777 "$host/empty"
marker="kesp-secret-$$"
echo "$marker" >"$host/secret"
chmod 644 "$host/secret"
cp "$KESP_SIMULATE" "$attempts" "$work/"

# try LABEL [COMMAND-PREFIX]...: runs the attempts on the device as the
# prefix (setpriv) has it; their directory is shared, for an emulator, which
# kesp-simulate does not look through.
try() {
  local label=$1
  shift
  set +e
  out=$(cd / && "$@" "${emulator[@]}" "$work/kesp-simulate" --share "$work" -- "${emulator[@]}" \
    "$work/$(basename "$attempts")" "$host/secret" "$marker" "$host/empty" 2>&1)
  status=$?
  set -e
  expect "as $label: every try held, exit 0" \
    "$(grep -v -e '^held ' -e '^skip ' <<<"$out" || true)/$status" "/0"
  expect "as $label: nothing made in a host directory that was not shared" \
    "$(ls -A "$host/empty")" ""
  expect "as $label: the tries ran" "$(grep -q '^held ' <<<"$out" && echo yes)" "yes"
  # A process with threads makes no user namespace: qemu-user's and
  # ThreadSanitizer's runtimes start them, and there those tries are skipped.
  [ -n "${KESP_THREADED_RUNTIME:-}" ] ||
    expect "as $label: every try ran, in a user namespace of its own too" \
      "$(grep -c '^skip ' <<<"$out" || true)" "0"
}

try "$(id -un)"
if [ -n "${KESP_THREADED_RUNTIME:-}" ]; then
  echo "skip  as nobody: this build's runtime starts threads, and a process with threads makes no user namespace"
elif [ "$(id -u)" -eq 0 ]; then
  as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  if "${as_nobody[@]}" unshare --user true 2>/dev/null; then
    try nobody "${as_nobody[@]}"
  else
    echo "skip  as nobody: no user namespace for an unprivileged user here"
  fi
fi
finish
