#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Prints the system calls between kesp-call-loop's two markers in an strace
# output file, as "name=count" sorted by name: the cost of the calls alone.
set -euo pipefail
sed -n '/kesp-call-loop-begin/,/kesp-call-loop-end/p' "$1" | sed '1d;$d' |
  sed -E 's/^[0-9]+ +//; s/\(.*//' | sort | uniq -c | awk '{ print $2 "=" $1 }' | paste -sd' ' -
