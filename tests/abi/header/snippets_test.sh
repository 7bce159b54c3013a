#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The blocks of C in the pages of the docs compile as they stand against the
# public headers from the source tree, as strict C99 and as C++, with every
# warning as an error: the examples cannot drift from the API. Pages without
# a block of C are left out.
# Usage: snippets_test.sh CC CXX INCLUDE_DIR PAGE.md...
set -euo pipefail
source "$(dirname "$0")/../../support/common.sh"
cc=$1 cxx=$2 include=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(-Wall -Wextra -Wpedantic -Werror -I"$include" -c)
compiled=0
for page in "$@"; do
  name=${page#"${page%/*/*}/"}
  dir=$work/$(basename "$page" .md)
  mkdir "$dir"
  awk -v dir="$dir" '/^```c$/ { n++; inside = 1; next } /^```$/ { inside = 0; next }
    inside { print > (dir "/snippet" n ".c") }' "$page"
  for snippet in "$dir"/snippet*.c; do
    [ -f "$snippet" ] || continue
    compiled=$((compiled + 1))
    out=$("$cc" -std=c99 "${flags[@]}" -o "$dir/c.o" "$snippet" 2>&1 &&
          "$cxx" -std=c++17 -x c++ "${flags[@]}" -o "$dir/cxx.o" "$snippet" 2>&1) || true
    expect "block $(basename "$snippet" .c | tr -dc 0-9) of $name compiles as C99 and as C++" "$out" ""
  done
done
expect "the pages have blocks of C to compile" "$([ "$compiled" -gt 0 ] && echo yes)" yes
finish
