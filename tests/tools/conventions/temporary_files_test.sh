#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A configure, a build of the Java classes and a demo leave nothing in /tmp: each runs with a /tmp of its
# own (an empty memory file system in a mount namespace of its own), which
# must be empty again when it is done. The JVM's /tmp/hsperfdata_USER is
# the one they used to leave. Needs root (or unshare's rights); skips
# otherwise. Usage: temporary_files_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"
sources=$1 build=$2
work=$(mktemp -d "$build/temporary-files-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
case "$(realpath "$sources")/ $(realpath "$build")/" in
  /tmp/*)
    echo "skipped: the tree or the build lies under /tmp, which this test replaces with a /tmp of its own"
    exit 77
    ;;
esac
if ! unshare -m sh -c 'mount -t tmpfs kesp-tmp /tmp' 2>/dev/null; then
  echo "skipped: no mount namespace of its own for /tmp (run as root)"
  exit 77
fi

# left COMMAND...: what COMMAND leaves in a /tmp of its own, after its
# status: "STATUS: NAME NAME...".
left() {
  unshare -m bash -c 'mount -t tmpfs kesp-tmp /tmp && "$@" >/dev/null 2>&1; echo "$?: $(ls -A /tmp)"' \
    left "$@"
}
expect "configuring the release preset into a fresh directory: nothing left in /tmp" \
  "$(cd "$sources" && left cmake --preset release -B "$work/configured")" "0: "
# The build's JVMs: javac and jar, of add_jar and of classes.jar's rewrite.
if grep -q '^KESP_BUILD_JAVA:BOOL=ON' "$work/configured/CMakeCache.txt"; then
  expect "building the Java classes: nothing left in /tmp" \
    "$(left cmake --build "$work/configured" --target kesp_java_classes)" "0: "
fi
expect "the demo on this build: nothing left in /tmp" \
  "$(cd "$sources" && left scripts/demo --build "$build" --out "$work/demo")" "0: "
finish
