#!/usr/bin/env bash
# The blocks of C in a page of the docs compile as they stand against the
# public headers from the source tree, as strict C99 and as C++, with every
# warning as an error: the examples cannot drift from the API.
# Usage: snippets_test.sh CC CXX INCLUDE_DIR PAGE.md
set -euo pipefail
source "$(dirname "$0")/../../support/common.sh"
cc=$1 cxx=$2 include=$3 page=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v dir="$work" '/^```c$/ { n++; inside = 1; next } /^```$/ { inside = 0; next }
  inside { print > (dir "/snippet" n ".c") }' "$page"
flags=(-Wall -Wextra -Wpedantic -Werror -I"$include" -c)
snippets=("$work"/snippet*.c)
expect "$(basename "$page") has blocks of C" "$([ -f "${snippets[0]}" ] && echo yes)" yes
for snippet in "${snippets[@]}"; do
  [ -f "$snippet" ] || continue
  name="block $(basename "$snippet" .c | tr -dc 0-9) of $(basename "$page")"
  out=$("$cc" -std=c99 "${flags[@]}" -o "$work/c.o" "$snippet" 2>&1 &&
        "$cxx" -std=c++17 -x c++ "${flags[@]}" -o "$work/cxx.o" "$snippet" 2>&1) || true
  expect "$name compiles as C99 and as C++" "$out" ""
done
finish
