#!/usr/bin/env bash
# Installs the build, then builds a C program outside the tree against the
# installed package, through find_package and through pkg-config, and runs
# it and the installed probe on the stand-in thermal driver.
# Usage: package_test.sh BUILD_DIR READELF [TOOLCHAIN_FILE], with KESP_CC the
# C compiler command (a CMake list) for the pkg-config consumer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/common.sh"
build=$1 readelf=$2 toolchain=${3:-}
IFS=';' read -r -a cc <<<"${KESP_CC:-cc}"
work=$(mktemp -d "${TMPDIR:-/tmp}/kesp-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" --strip >/dev/null
for file in include/kesp.h lib/libkesp.so lib/cmake/kesp/kespConfig.cmake \
            lib/cmake/kesp/kespConfigVersion.cmake lib/pkgconfig/kesp.pc bin/kesp-probe; do
  expect "installs $file" "$([ -f "$prefix/$file" ] && echo yes)" "yes"
done
expect "the installed library is stripped" \
  "$("$readelf" -SW "$prefix/lib/libkesp.so" | grep -c '\.symtab' || true)" "0"
expect "the installed library still exports kesp_score" \
  "$("$readelf" --dyn-syms -W "$prefix/lib/libkesp.so" | awk '$7 != "UND" && $8 == "kesp_score"' | wc -l)" "1"

cmake_args=(-S "$here/consumer" -B "$work/cmake" -G Ninja -Dkesp_DIR="$prefix/lib/cmake/kesp")
[ -n "$toolchain" ] && cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
cmake "${cmake_args[@]}" >/dev/null && cmake --build "$work/cmake" >/dev/null
simulate --share "$work" -- "$work/cmake/consumer"
expect "a consumer built through find_package(kesp) scores" "$out/$err/$status" "5//0"

mkdir -p "$work/pc"
# shellcheck disable=SC2046
"${cc[@]}" -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/pc/consumer" "$here/consumer/consumer.c" \
  $(PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" pkg-config --cflags --libs kesp) \
  -Wl,-rpath,"$prefix/lib"
simulate --share "$work" -- "$work/pc/consumer"
expect "a consumer built through pkg-config scores" "$out/$err/$status" "5//0"

simulate --share "$work" --sensor $'50000\n' -- "$prefix/bin/kesp-probe"
expect "the installed probe finds the installed library" "$out/$status" "2/0"

# As pushed to a device: the probe and the library side by side.
mkdir -p "$work/device"
cp "$prefix/bin/kesp-probe" "$prefix/lib/libkesp.so" "$work/device/"
simulate --share "$work" --sensor $'50000\n' -- "$work/device/kesp-probe"
expect "the probe finds the library beside it" "$out/$status" "2/0"
finish
