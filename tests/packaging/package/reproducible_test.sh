#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Two copies of the tree at different paths build the same bytes. Host: the
# shipped files of a release build (libkesp.so, libkesp_jni.so, kesp-probe,
# classes.jar) built in each copy. --android: scripts/android-aar run in each
# copy with the NDK of ANDROID_NDK_HOME, and the AAR, the symbols zip and the
# Maven repository compared, and each ABI's kesp-probe.
# Usage: reproducible_test.sh SOURCE_DIR [C_COMPILER CXX_COMPILER | --android]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/common.sh"
sources=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/kesp-reproducible-XXXXXX")
trap 'rm -rf "$work"' EXIT
copies=("$work/a" "$work/second/checkout/at/another/path")
for copy in "${copies[@]}"; do
  mkdir -p "$copy"
  (cd "$sources" && tar --exclude=./build --exclude=./.git -cf - .) | tar -xf - -C "$copy"
done

if [ "${1:-}" = --android ]; then
  for copy in "${copies[@]}"; do
    (cd "$copy" && scripts/android-aar >"$copy.log" 2>&1) || { tail -30 "$copy.log"; exit 1; }
  done
  out=build/android-arm64/aar
  version=$(sed -n 's/.*kesp-aar: .*kesp-\([0-9.]*\)\.aar .*/\1/p' "${copies[0]}.log" | head -1)
  for file in "kesp-$version.aar" "kesp-$version-native-debug-symbols.zip"; do
    expect "$file is byte for byte the same from both paths" \
      "$(cmp "${copies[0]}/$out/$file" "${copies[1]}/$out/$file" && echo same)" "same"
  done
  expect "the Maven repository is byte for byte the same from both paths" \
    "$(diff -r "${copies[0]}/$out/maven" "${copies[1]}/$out/maven" && echo same)" "same"
  while read -r preset _; do
    expect "$preset's kesp-probe is byte for byte the same from both paths" \
      "$(cmp "${copies[0]}/build/$preset/bin/kesp-probe" "${copies[1]}/build/$preset/bin/kesp-probe" &&
        echo same)" "same"
  done < <("$sources/packaging/py" presets "$sources")
  finish
  exit
fi

cc=$1 cxx=$2
for copy in "${copies[@]}"; do
  (cd "$copy" && cmake -S . -B build/reproducible -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DKESP_BUILD_TESTS=OFF >"$copy.log" 2>&1 &&
    cmake --build build/reproducible --target kesp kesp_jni kesp-probe kesp_java_classes >>"$copy.log" 2>&1) ||
    { tail -30 "$copy.log"; exit 1; }
done
for file in lib/libkesp.so bindings/java/libkesp_jni.so bin/kesp-probe bindings/java/classes.jar; do
  expect "$file is byte for byte the same from both paths" \
    "$(cmp "${copies[0]}/build/reproducible/$file" "${copies[1]}/build/reproducible/$file" && echo same)" "same"
done
expect "no path of either copy is in what they built" \
  "$(grep -rlF -e "${copies[0]}" -e "${copies[1]}" "${copies[0]}/build/reproducible/lib/libkesp.so" \
    "${copies[1]}/build/reproducible/bin/kesp-probe" "${copies[1]}/build/reproducible/bindings/java/libkesp_jni.so" || true)" ""
finish
