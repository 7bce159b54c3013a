#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# kesp.h on its own, straight from the source tree: a strict C99 program and
# a C++ one that include it compile with every warning as an error, without
# a build directory or a generated header, and print the version the build
# read from it. kesp_read.h the same, printing the layout it declares.
# Usage: header_test.sh CC CXX INCLUDE_DIR VERSION
set -euo pipefail
source "$(dirname "$0")/../../support/common.sh"
cc=$1 cxx=$2 include=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(-Wall -Wextra -Wpedantic -Werror -I"$include")
"$cc" -std=c99 "${flags[@]}" -o "$work/c99" "$here/version.c"
expect "a C99 program prints kesp.h's version" "$("$work/c99")" "$version"
"$cxx" -std=c++17 -x c++ "${flags[@]}" -o "$work/cxx" "$here/version.c"
expect "a C++ program prints kesp.h's version" "$("$work/cxx")" "$version"
layout="reading 56 32 40 44 48 sources 512 8
trend 1024 16 24 watch 256 12 16"
"$cc" -std=c99 "${flags[@]}" -o "$work/read-c99" "$here/read_alone.c"
expect "kesp_read.h alone in C99: its layout" "$("$work/read-c99")" "$layout"
"$cxx" -std=c++17 -x c++ "${flags[@]}" -o "$work/read-cxx" "$here/read_alone.c"
expect "kesp_read.h alone in C++: its layout" "$("$work/read-cxx")" "$layout"
"$cxx" -std=c++98 -x c++ "${flags[@]}" -o "$work/read-cxx98" "$here/read_alone.c"
expect "kesp_read.h alone in C++98: its layout" "$("$work/read-cxx98")" "$layout"
finish
