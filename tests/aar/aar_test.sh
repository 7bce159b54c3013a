#!/usr/bin/env bash
# Packs Android libraries into the AAR with the project's packaging and checks
# what an app's build reads of it. Given --jni, the libraries of an Android
# build; otherwise a fixture of tiny Android shared objects built here for all
# four ABIs, needing no NDK, and then the packaging's refusals.
# Usage: aar_test.sh PACKAGER READELF VERSION CLASSES_JAR RULES HEADER... [--jni DIR --ndk MAJOR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/common.sh"
packager=$1 readelf=$2 version=$3 classes=$4 rules=$5
shift 5
headers=() jni="" ndk=27
while [ $# -gt 0 ]; do
  case $1 in
    --jni) jni=$2; shift 2 ;;
    --ndk) ndk=$2; shift 2 ;;
    *) headers+=("$1"); shift ;;
  esac
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kesp-aar-XXXXXX")
trap 'rm -rf "$work"' EXIT
header_args=()
for header in "${headers[@]}"; do header_args+=(--header "$header"); done

package() {  # package OUT JNI_DIR...: sets $err and $status
  local out=$1
  shift
  set +e
  err=$("$packager" --readelf "$readelf" --version "$version" --classes "$classes" \
    --rules "$rules" "${header_args[@]}" --out "$out" "$@" 2>&1 >/dev/null)
  status=$?
  set -e
}

check_package() {  # check_package OUT JNI_DIR...
  local out=$1 dir abi abis=() jni_args=()
  shift
  for dir in "$@"; do
    jni_args+=(--jni "$dir")
    for abi in "$dir"/*/; do abis+=("$(basename "$abi")"); done
  done
  echo "--- the AAR of ${abis[*]}"
  python3 "$here/check_aar.py" --version "$version" --package dev.kesp --group dev.kesp \
    --ndk "$ndk" --classes "$classes" --rules "$rules" --class-entry dev/kesp/Kesp.class \
    "${header_args[@]}" "${jni_args[@]}" "$out" "${abis[@]}" || failures=$((failures + 1))
}

if [ -n "$jni" ]; then
  package "$work/out" "$jni"
  expect "packs the build's libraries" "$status/$err" "0/"
  check_package "$work/out" "$jni"
  finish
  exit
fi

# The fixture: what the NDK gives every shared object, an Android ident note
# (API 23, NDK r27) and libc.so needed, around one exported function.
cat >"$work/ident.c" <<'EOF'
#define STRING(x) #x
#define VALUE(x) STRING(x)
__asm__(".section .note.android.ident,\"a\",%note\n.balign 4\n"
        ".long 8\n.long 132\n.long 1\n.asciz \"Android\"\n.balign 4\n"
        ".long " VALUE(ANDROID_API) "\n.asciz \"r27\"\n.balign 4\n.space 60\n.space 64\n.previous\n");
EOF
printf 'int kesp_score(void) { return 0; }\n' >"$work/lib.c"
declare -A triples=([arm64-v8a]=aarch64-linux-android [armeabi-v7a]=armv7a-linux-androideabi
  [x86]=i686-linux-android [x86_64]=x86_64-linux-android)

# fixture_library ABI OUT [API|none] [C-LIBRARY-SONAME]
fixture_library() {
  local target=${triples[$1]}23 out=$2 api=${3:-23} libc=${4:-libc.so}
  local sources=("$work/lib.c")
  [ "$api" = none ] || sources+=(-DANDROID_API="$api" "$work/ident.c")
  clang --target="$target" -nostdlib -shared -fuse-ld=lld -Wl,-soname,"$libc" \
    -o "$work/$target-$libc" -x c /dev/null
  clang --target="$target" -nostdlib -shared -fuse-ld=lld -fPIC -g0 -o "$out" \
    "${sources[@]}" "$work/$target-$libc"
}

jni=$work/jni
for abi in "${!triples[@]}"; do
  mkdir -p "$jni/$abi"
  fixture_library "$abi" "$jni/$abi/libkesp.so"
  fixture_library "$abi" "$jni/$abi/libkesp_jni.so"
done
package "$work/out" "$jni"
expect "packs the fixture's four ABIs" "$status/$err" "0/"
check_package "$work/out" "$jni"

# One ABI per build directory, as the presets build them, gives the same AAR.
for abi in arm64-v8a x86; do
  mkdir -p "$work/builds/$abi/jni"
  cp -r "$jni/$abi" "$work/builds/$abi/jni/"
done
package "$work/split" "$work/builds/arm64-v8a/jni" "$work/builds/x86/jni"
expect "packs ABIs from separate build directories" "$status/$err" "0/"
check_package "$work/split" "$work/builds/arm64-v8a/jni" "$work/builds/x86/jni"

# Each refusal: one line naming the library and why, and nothing written.
refused() {  # refused WHAT LIBRARY EXPECTED-REASON
  package "$work/refused" "$work/bad"
  expect "refuses $1 in one line" \
    "$status/$(wc -l <<<"$err")/$([[ $err == "kesp-aar: $work/bad/$2"* ]] && echo named)/$([[ $err == *"$3"* ]] && echo why)" \
    "1/1/named/why"
  expect "writes nothing when it refuses $1" "$(ls -A "$work/refused" 2>/dev/null)" ""
  rm -rf "$work/bad"
}
cases=(
  "a glibc build|arm64-v8a/libkesp.so|needs libc.so.6: a glibc build|arm64-v8a 23 libc.so.6"
  "a glibc build of the JNI library|x86/libkesp_jni.so|needs libc.so.6|x86 23 libc.so.6"
  "a library without the Android note|armeabi-v7a/libkesp.so|no Android ident note|armeabi-v7a none"
  "a library built for a later API|x86_64/libkesp.so|built for API 30|x86_64 30"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what library reason build <<<"$entry"
  read -r abi api libc <<<"$build"
  mkdir -p "$work/bad"
  cp -r "$jni/$abi" "$work/bad/"
  fixture_library "$abi" "$work/bad/$library" "$api" "${libc:-libc.so}"
  refused "$what" "$library" "$reason"
done
mkdir -p "$work/bad/arm64-v8a"
cp "$jni/x86_64/"*.so "$work/bad/arm64-v8a/"
refused "another ABI's library" arm64-v8a/libkesp.so "is for Advanced Micro Devices X86-64, not arm64-v8a"
finish
