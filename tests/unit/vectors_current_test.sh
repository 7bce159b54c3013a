#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The committed test vectors are those the library computes now: a port
# checked against the committed file (without a C build) checks against
# this library. Writes the build's own copy and compares.
# Usage: vectors_current_test.sh GENERATOR BUILD_COPY COMMITTED_COPY [EMULATOR...]
set -euo pipefail
generator=$1 built=$2 committed=$3
shift 3
"$@" "$generator" "$built"
if cmp -s "$built" "$committed"; then
  echo "ok    $committed is current"
else
  diff "$committed" "$built" | head -20 || true
  echo "FAIL  $committed differs from what the library computes now; if the change is meant:"
  echo "      cp $built $committed"
  exit 1
fi
