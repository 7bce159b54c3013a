#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the build, then builds a C program outside the tree against the
# installed package, through find_package and through pkg-config, and runs
# it and the installed probe on the simulated device; each of them
# must give the project's version.
# Usage: package_test.sh BUILD_DIR READELF [TOOLCHAIN_FILE], with KESP_CC the
# C compiler command (a CMake list) for the pkg-config consumer, KESP_VERSION
# the project's version and KESP_BUILD_JAVA whether the Java entry point was
# built.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/common.sh"
build=$1 readelf=$2 toolchain=${3:-}
version=$KESP_VERSION
readme=$here/../../../docs/ndk.md
IFS=';' read -r -a cc <<<"${KESP_CC:-cc}"
work=$(mktemp -d "${TMPDIR:-/tmp}/kesp-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" --strip >/dev/null
files=(include/kesp.h lib/libkesp.so lib/cmake/kesp/kespConfig.cmake
       lib/cmake/kesp/kespConfigVersion.cmake lib/pkgconfig/kesp.pc bin/kesp-probe
       include/kesp_read.h lib/libkesp_read.so lib/pkgconfig/kesp_read.pc)
[ "${KESP_BUILD_JAVA:-OFF}" = ON ] && files+=(lib/libkesp_jni.so share/java/kesp.jar)
for file in "${files[@]}"; do
  expect "installs $file" "$([ -f "$prefix/$file" ] && echo yes)" "yes"
done
expect "the installed library is stripped" \
  "$("$readelf" -SW "$prefix/lib/libkesp.so" | grep -c '\.symtab' || true)" "0"
expect "the installed library still exports kesp_score" \
  "$("$readelf" --dyn-syms -W "$prefix/lib/libkesp.so" | awk '$7 != "UND" && $8 == "kesp_score"' | wc -l)" "1"

# The guide's CMake lines, as the consumer has them, and the guide's
# configure options, with the install prefix in place of $HOME/kesp: nothing
# else tells the consumer's build where the package is.
readme_cmake=$(awk '/^```cmake$/ { block = ""; inside = 1; next }
  /^```$/ { if (inside && block ~ /find_package\(kesp/) printf "%s", block; inside = 0; next }
  inside { block = block $0 "\n" }' "$readme")
missing=$(grep -vxF -f "$here/consumer/CMakeLists.txt" <<<"$readme_cmake" || true)
expect "the consumer has the guide's find_package lines" "$([ -n "$readme_cmake" ] && echo "$missing")" ""
readme_configure=$(grep -m1 -E '^cmake -S tests/packaging/package/consumer -B build/consumer -D' "$readme" || true)
read -r -a readme_options <<<"${readme_configure#cmake -S tests/packaging/package/consumer -B build/consumer }"
expect "the guide gives options for configuring an app" "$((${#readme_options[@]} > 0))" "1"
# shellcheck disable=SC2016
cmake_args=(-S "$here/consumer" -B "$work/cmake" -G Ninja "${readme_options[@]//\$HOME\/kesp/$prefix}")
[ -n "$toolchain" ] && cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
configured=$(cmake "${cmake_args[@]}" 2>&1 && cmake --build "$work/cmake" 2>&1) ||
  { echo "$configured"; echo "FAIL  the consumer does not build the guide's way"; exit 1; }
expect "find_package(kesp) gives the version" \
  "$(sed -n 's/^-- kesp package version: //p' <<<"$configured")" "$version"
simulate --share "$work" -- "$work/cmake/app"
expect "a consumer built through find_package(kesp) scores; kesp.h gives the version" \
  "$out/$err/$status" "5"$'\n'"$version//0"
simulate --share "$work" -- "$work/cmake/read_app"
expect "a consumer of kesp::kesp_read reads (status 0, score 5) and feeds a trend (too few)" \
  "$out/$err/$status" "0 5"$'\n'"4//0"

# pkg-config on the installed package's .pc files.
installed_pkg_config() { PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" pkg-config "$@"; }
# pc_build PROGRAM PACKAGE: consumer/PROGRAM.c built through pkg-config's
# flags for the installed PACKAGE, as $work/pc/PROGRAM.
pc_build() {
  mkdir -p "$work/pc"
  # shellcheck disable=SC2046
  "${cc[@]}" -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/pc/$1" "$here/consumer/$1.c" \
    $(installed_pkg_config --cflags --libs "$2") -Wl,-rpath,"$prefix/lib"
}
pc_build consumer kesp
simulate --share "$work" -- "$work/pc/consumer"
expect "a consumer built through pkg-config scores" "$out/$err/$status" "5"$'\n'"$version//0"
expect "pkg-config gives the version" "$(installed_pkg_config --modversion kesp)" "$version"
pc_build read_consumer kesp_read
simulate --share "$work" -- "$work/pc/read_consumer"
expect "a consumer built through pkg-config kesp_read reads" "$out/$err/$status" "0 5"$'\n'"4//0"
expect "pkg-config gives kesp_read's version" "$(installed_pkg_config --modversion kesp_read)" "$version"

# A multiarch libdir, as a distribution installs into /usr: kesp.pc lies
# three levels below the prefix there, and must still find the tree.
multiarch=lib/x86_64-linux-gnu
staged=$work/staged
multiarch_args=(-S "$here/../../.." -B "$work/multiarch" -G Ninja -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR="$multiarch" -DKESP_BUILD_TESTS=OFF
  -DKESP_BUILD_JAVA=OFF)
[ -n "$toolchain" ] && multiarch_args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
built=$(cmake "${multiarch_args[@]}" 2>&1 && cmake --build "$work/multiarch" 2>&1 &&
  DESTDIR=$staged cmake --install "$work/multiarch" 2>&1) ||
  { echo "$built"; echo "FAIL  the multiarch install does not build"; exit 1; }
pc_flags=$(PKG_CONFIG_LIBDIR="$staged/usr/$multiarch/pkgconfig" pkg-config --cflags --libs kesp)
resolved=""
for flag in $pc_flags; do
  case $flag in
    -I*) resolved+="-I$(realpath -m "${flag#-I}") " ;;
    -L*) resolved+="-L$(realpath -m "${flag#-L}") " ;;
    *) resolved+="$flag " ;;
  esac
done
expect "pkg-config finds a multiarch install's headers and library" "$resolved" \
  "-I$staged/usr/include -L$staged/usr/$multiarch -lkesp "
mkdir -p "$work/pc-multiarch"
# shellcheck disable=SC2086
"${cc[@]}" -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/pc-multiarch/consumer" \
  "$here/consumer/consumer.c" $pc_flags -Wl,-rpath,"$staged/usr/$multiarch"
simulate --share "$work" -- "$work/pc-multiarch/consumer"
expect "a consumer of the multiarch install scores" "$out/$err/$status" "5"$'\n'"$version//0"

simulate --share "$work" --sensor $'50000\n' -- "$prefix/bin/kesp-probe"
expect "the installed probe finds the installed library" "$out/$status" "2/0"
simulate --share "$work" -- "$prefix/bin/kesp-probe" --version
expect "the installed probe gives the version" "$out/$err/$status" "kesp-probe $version//0"

# As pushed to a device: the probe and the library side by side.
mkdir -p "$work/device"
cp "$prefix/bin/kesp-probe" "$prefix/lib/libkesp.so" "$work/device/"
simulate --share "$work" --sensor $'50000\n' -- "$work/device/kesp-probe"
expect "the probe finds the library beside it" "$out/$status" "2/0"
finish
