#!/usr/bin/env bash
# Packs Android libraries into the AAR with the project's packer and checks
# what an app's build reads of it. Given --build, an Android build of this
# tree; otherwise a fixture of tiny Android shared objects built here for all
# four ABIs, needing no NDK, then the packer's reproducibility and refusals.
# Usage: aar_test.sh SOURCE_DIR VERSION CLASSES_JAR HEADER... [--build DIR --ndk MAJOR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/common.sh"
sources=$1 version=$2 classes=$3
shift 3
headers=() build="" ndk=27
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --ndk) ndk=$2; shift 2 ;;
    *) headers+=("$1"); shift ;;
  esac
done
packer=$sources/aar/package_aar.py rules=$sources/aar/proguard.txt
work=$(mktemp -d "${TMPDIR:-/tmp}/kesp-aar-XXXXXX")
trap 'rm -rf "$work"' EXIT
header_args=()
for header in "${headers[@]}"; do header_args+=(--header "$header"); done

package() {  # package OUT BUILD_DIR...: sets $err and $status
  local out=$1
  shift
  set +e
  err=$(python3 "$packer" --version "$version" --classes "$classes" --rules "$rules" \
    "${header_args[@]}" --sources "$sources" --out "$out" "$@" 2>&1 >/dev/null)
  status=$?
  set -e
}

check_package() {  # check_package OUT BUILD_DIR...
  local out=$1 dir abi abis=() build_args=()
  shift
  for dir in "$@"; do
    build_args+=(--build "$dir")
    for abi in "$dir"/jniLibs/*/; do abis+=("$(basename "$abi")"); done
  done
  echo "--- the AAR of ${abis[*]}"
  python3 "$here/check_aar.py" --version "$version" --package dev.kesp --group dev.kesp \
    --ndk "$ndk" --classes "$classes" --rules "$rules" --class-entry dev/kesp/Kesp.class \
    "${header_args[@]}" "${build_args[@]}" "$out" "${abis[@]}" || failures=$((failures + 1))
}

if [ -n "$build" ]; then
  package "$work/out" "$build"
  expect "packs the build's libraries" "$status/$err" "0/"
  check_package "$work/out" "$build"
  finish
  exit
fi

# The fixture: what the NDK gives every shared object, an Android ident note
# (API 23, NDK r27) and libc.so needed, around one exported function.
cat >"$work/ident.c" <<'EOC'
#define STRING(x) #x
#define VALUE(x) STRING(x)
__asm__(".section .note.android.ident,\"a\",%note\n.balign 4\n"
        ".long 8\n.long 132\n.long 1\n.asciz \"Android\"\n.balign 4\n"
        ".long " VALUE(ANDROID_API) "\n.asciz \"r27\"\n.balign 4\n.space 60\n.space 64\n.previous\n");
EOC
printf 'int kesp_score(void) { return 0; }\n' >"$work/lib.c"
declare -A triples=([arm64-v8a]=aarch64-linux-android [armeabi-v7a]=armv7a-linux-androideabi
  [x86]=i686-linux-android [x86_64]=x86_64-linux-android)

# fixture_library ABI OUT [API|none] [C-LIBRARY-SONAME]
fixture_library() {
  local target=${triples[$1]}23 out=$2 api=${3:-23} libc=${4:-libc.so}
  local inputs=("$work/lib.c")
  [ "$api" = none ] || inputs+=(-DANDROID_API="$api" "$work/ident.c")
  clang --target="$target" -nostdlib -shared -fuse-ld=lld -Wl,-soname,"$libc" \
    -o "$work/$target-$libc" -x c /dev/null
  clang --target="$target" -nostdlib -shared -fuse-ld=lld -fPIC -g0 -o "$out" \
    "${inputs[@]}" "$work/$target-$libc"
}

# One build directory per ABI, as the presets lay them out, each having
# recorded the digest of these sources.
builds=()
for abi in arm64-v8a armeabi-v7a x86 x86_64; do
  dir=$work/builds/$abi
  mkdir -p "$dir/jniLibs/$abi"
  for library in libkesp.so libkesp_read.so libkesp_jni.so; do
    fixture_library "$abi" "$dir/jniLibs/$abi/$library"
  done
  python3 "$sources/aar/kesp_sources.py" "$sources" "$dir/kesp-sources.sha256"
  builds+=("$dir")
done
package "$work/out" "${builds[@]}"
expect "packs the fixture's four ABIs" "$status/$err" "0/"
check_package "$work/out" "${builds[@]}"

# The same inputs give the same bytes: packed again, and packed from copies
# with other file times and a classes.jar written at another time in
# another order, as a second clean build would give.
package "$work/again" "${builds[@]}"
expect "a second pack is byte for byte the first" \
  "$status/$(cmp "$work/out/kesp-$version.aar" "$work/again/kesp-$version.aar" &&
    cmp "$work/out/maven/dev/kesp/kesp/$version/kesp-$version.pom" \
      "$work/again/maven/dev/kesp/kesp/$version/kesp-$version.pom" && echo same)" "0/same"
cp -r "$work/builds" "$work/rebuilt"
find "$work/rebuilt" -exec touch -d '2031-05-06 07:08:09' {} +
python3 - "$classes" "$work/classes.jar" <<'EOC'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as built, zipfile.ZipFile(sys.argv[2], "w") as rebuilt:
    for name in reversed(built.namelist()):
        rebuilt.writestr(zipfile.ZipInfo(name, date_time=(2031, 5, 6, 7, 8, 10)), built.read(name))
EOC
rebuilt=()
for dir in "${builds[@]}"; do rebuilt+=("$work/rebuilt/${dir##*/}"); done
saved_classes=$classes classes=$work/classes.jar
package "$work/rebuilt-out" "${rebuilt[@]}"
classes=$saved_classes
expect "a pack of a rebuild of the same sources is byte for byte the first" \
  "$status/$(cmp "$work/out/kesp-$version.aar" "$work/rebuilt-out/kesp-$version.aar" && echo same)" \
  "0/same"

# Each refusal: one line naming the build or the library and why, and
# nothing written.
refused() {  # refused WHAT NAMED EXPECTED-REASON BUILD_DIR...
  local what=$1 named=$2 reason=$3
  shift 3
  package "$work/refused" "$@"
  expect "refuses $what in one line" \
    "$status/$(wc -l <<<"$err")/$([[ $err == "kesp-aar: $named"* ]] && echo named)/$([[ $err == *"$reason"* ]] && echo why)" \
    "1/1/named/why"
  expect "writes nothing when it refuses $what" "$(ls -A "$work/refused" 2>/dev/null)" ""
}
# bad_build ABI: a copy of that ABI's build as $work/bad, for one fault.
bad_build() {
  rm -rf "$work/bad"
  cp -r "$work/builds/$1" "$work/bad"
}

refused "a missing ABI build" "no $work/builds/none" "build that Android ABI first" \
  "${builds[@]:0:3}" "$work/builds/none"
bad_build x86
rm "$work/bad/kesp-sources.sha256"
refused "a build that recorded no source digest" "$work/bad" "build that Android ABI first" \
  "${builds[0]}" "$work/bad"
bad_build x86
echo 0000 >"$work/bad/kesp-sources.sha256"
refused "a build of other sources" "$work/bad" "was built from other sources" "$work/bad"
bad_build x86
rm -r "$work/bad/jniLibs/x86"
refused "a build without libraries" "$work/bad/jniLibs" "holds no ABI's libraries" "$work/bad"
refused "one ABI given twice" "x86 is given twice" "again in" "${builds[2]}" "${builds[2]}"

cases=(
  "a glibc build|arm64-v8a/libkesp.so|needs libc.so.6: a glibc build|arm64-v8a 23 libc.so.6"
  "a glibc build of the JNI library|x86/libkesp_jni.so|needs libc.so.6|x86 23 libc.so.6"
  "a library without the Android note|armeabi-v7a/libkesp.so|no Android ident note|armeabi-v7a none"
  "a library built for a later API|x86_64/libkesp.so|built for API 30|x86_64 30"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what library reason build <<<"$entry"
  read -r abi api libc <<<"$build"
  bad_build "$abi"
  fixture_library "$abi" "$work/bad/jniLibs/$library" "$api" "${libc:-libc.so}"
  refused "$what" "$work/bad/jniLibs/$library" "$reason" "$work/bad"
done
bad_build arm64-v8a
cp "$work/builds/x86_64/jniLibs/x86_64/"*.so "$work/bad/jniLibs/arm64-v8a/"
refused "another ABI's library" "$work/bad/jniLibs/arm64-v8a/libkesp.so" "is for x86-64, not arm64-v8a" \
  "$work/bad"
finish
