#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Packs Android libraries with the project's packer and checks what it wrote
# as its readers need it (check_aar.py). Given --build, an Android build of
# this tree; otherwise a fixture of tiny Android shared objects built here
# for every ABI of the presets, needing no NDK: packed as it is, then with a
# filled-in publishing configuration and a passphrase-protected signing
# key (refused without its passphrase), then from a copy of
# the tree at a second path; and the packer's refusals.
# Usage: aar_test.sh SOURCE_DIR VERSION CLASSES_JAR --rules FILE --description TEXT
#          --date ISO --javadoc JAVADOC --strip STRIP --symbolizer SYMBOLIZER
#          --header FILE... --java-source FILE... [--java-classpath PATH]
#          [--build DIR --ndk MAJOR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/common.sh"
sources=$1 version=$2 classes=$3
shift 3
headers=() java_sources=() java_classpath="" build="" ndk=27 rules="" description="" date="" javadoc="" strip="" symbolizer=""
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2 ;;
    --ndk) ndk=$2 ;;
    --rules) rules=$2 ;;
    --description) description=$2 ;;
    --date) date=$2 ;;
    --javadoc) javadoc=$2 ;;
    --strip) strip=$2 ;;
    --symbolizer) symbolizer=$2 ;;
    --header) headers+=("$2") ;;
    --java-source) java_sources+=("$2") ;;
    --java-classpath) java_classpath=$2 ;;
    *) echo "aar_test.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
unset KESP_SIGNING_KEY KESP_SIGNING_PASSPHRASE KESP_SIGNING_PASSPHRASE_FILE
work=$(mktemp -d "${TMPDIR:-/tmp}/kesp-aar-XXXXXX")
trap 'GNUPGHOME=$work/gnupg gpgconf --kill gpg-agent 2>/dev/null; rm -rf "$work"' EXIT
publication=$sources/packaging/publishing.ini

# package OUT BUILD_DIR...: packs with the packer of $packer_sources (the
# tree itself, or its copy); sets $log (its output), $err and $status.
packer_sources=$sources
package() {
  local out=$1 option args=()
  shift
  for option in "${headers[@]}"; do args+=(--header "$option"); done
  for option in "${java_sources[@]}"; do args+=(--java-source "$option"); done
  set +e
  log=$("$packer_sources/packaging/py" aar --version "$version" --description "$description" \
    --classes "$classes" --rules "$rules" --license "$packer_sources/LICENSE" "${args[@]}" \
    --javadoc "$javadoc" --java-classpath "$java_classpath" --strip "$strip" --publication "$publication" --date "$date" \
    --sources "$packer_sources" --out "$out" "$@" 2>"$work/stderr")
  status=$?
  set -e
  err=$(cat "$work/stderr")
}

check_package() {  # check_package OUT [check_aar.py options]
  local out=$1
  shift
  echo "--- what the packer wrote to $out"
  python3 "$here/check_aar.py" --version "$version" --package dev.kesp --group dev.kesp \
    --ndk "$ndk" --class-entry dev/kesp/Kesp.class --license "$sources/LICENSE" \
    --sources "$sources" --symbolizer "$symbolizer" "$@" "$out" || failures=$((failures + 1))
}

if [ -n "$build" ]; then
  package "$work/out" "$build"
  expect "packs the build's libraries" "$status/$err" "0/"
  check_package "$work/out"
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

# fixture_library ABI OUT [API|none] [C-LIBRARY-SONAME] [SOURCE_DIR]: built
# from a file of the tree at SOURCE_DIR, with debug information and the
# source prefix the project's builds use.
fixture_library() {
  local target out=$2 api=${3:-23} libc=${4:-libc.so} tree=${5:-$sources}
  target=$(python3 -c "import sys; from kesp_dev import elf; print(elf.ABIS[sys.argv[1]].triple)" \
    "$1")23
  local inputs=("$tree/tests/packaging/aar/fixture_library.c")
  [ "$api" = none ] || inputs+=(-DANDROID_API="$api" "$work/ident.c")
  clang --target="$target" -nostdlib -shared -fuse-ld=lld -Wl,-soname,"$libc" \
    -o "$work/$target-$libc" -x c /dev/null
  # From the tree, as a build inside it compiles, so that its debug
  # information's compilation directory is under the prefix too.
  (cd "$tree" && clang --target="$target" -nostdlib -shared -fuse-ld=lld -fPIC -g -O1 \
    -ffile-prefix-map="$tree"=/kesp -ffile-prefix-map="$work"=/work -Wl,--build-id=sha1 \
    -Wl,-z,max-page-size=16384 -o "$out" "${inputs[@]}" "$work/$target-$libc")
}

# One build directory per ABI of the presets, as they lay them out, each
# having recorded the digest of the sources. make_builds DIR SOURCE_DIR
mapfile -t abis < <("$sources/packaging/py" presets "$sources" | cut -d" " -f2)
mapfile -t libraries < <(python3 -c "from kesp_dev import aar
print(*(name for name, _ in aar.LIBRARIES), sep='\n')")
make_builds() {
  local abi dir name
  builds=()
  for abi in "${abis[@]}"; do
    dir=$1/$abi
    mkdir -p "$dir/jniLibs/$abi"
    for name in "${libraries[@]}"; do
      fixture_library "$abi" "$dir/jniLibs/$abi/$name" 23 libc.so "$2"
    done
    "$2/packaging/py" sources "$2" "$dir/kesp-sources.sha256"
    builds+=("$dir")
  done
}
make_builds "$work/builds" "$sources"
first_builds=("${builds[@]}")
package "$work/out" "${builds[@]}"
expect "packs the fixture's ABIs (${abis[*]})" "$status/$err" "0/"
expect "says in one line which POM fields Maven Central refuses while they are unset" \
  "$(grep -c 'leaves out url, developers, scm .*Maven Central refuses it until they are set' <<<"$log")" "1"
expect "says in one line that it signed nothing without a key" "$(grep -c 'signatures skipped' <<<"$log")" "1"
check_package "$work/out"

# A publisher's configuration filled in and a signing key given: a key made
# here, in a keyring of its own, protected by a passphrase as a publisher's
# is. Its agent is stopped before the key is made and before each packing,
# so that no passphrase it cached can stand in for the one the packer gives.
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
gpgconf --kill gpg-agent
passphrase='a kesp test passphrase'
gpg --batch --quiet --pinentry-mode loopback --passphrase "$passphrase" \
  --quick-gen-key 'kesp test <test@kesp.invalid>' ed25519 sign never 2>/dev/null
printf '%s\n' "$passphrase" >"$work/passphrase"
cat >"$work/publishing.ini" <<'EOC'
[project]
url = https://kesp.invalid
[scm]
url = https://kesp.invalid/source
connection = scm:git:https://kesp.invalid/kesp.git
developerConnection = scm:git:ssh://kesp.invalid/kesp.git
[developer tester]
name = Test Er
email = test@kesp.invalid
EOC
publication=$work/publishing.ini
signed_package() {  # signed_package OUT: packs the fixture with the key, its agent stopped first
  gpgconf --kill gpg-agent
  KESP_SIGNING_KEY=test@kesp.invalid package "$1" "${builds[@]}"
}
# The packer's own lines, each its own: gpg's output is not among them.
own_lines() { grep -cv '^kesp-aar: ' <<<"$log$err" || true; }
for entry in "no passphrase|KESP_SIGNING_PASSPHRASE" "a wrong passphrase|Bad passphrase"; do
  IFS='|' read -r what reason <<<"$entry"
  if [ "$what" = "no passphrase" ]; then
    signed_package "$work/refused"
  else
    KESP_SIGNING_PASSPHRASE="not $passphrase" signed_package "$work/refused"
  fi
  expect "refuses to sign with $what in one line, gpg's reason in it, and writes nothing" \
    "$status/$(wc -l <<<"$err")/$([[ $err == "kesp-aar: gpg could not sign "*"$reason"* ]] && echo why)/$(ls -A "$work/refused" 2>/dev/null)" \
    "1/1/why/"
done
KESP_SIGNING_PASSPHRASE=$passphrase signed_package "$work/signed"
expect "packs and signs with a filled-in configuration and the key's passphrase in KESP_SIGNING_PASSPHRASE" \
  "$status/$err/$(grep -c 'leaves out' <<<"$log")/$(grep -c 'signed the 5 Maven files' <<<"$log")/$(own_lines)" "0//0/1/0"
check_package "$work/signed" --published --signed
KESP_SIGNING_PASSPHRASE_FILE=$work/passphrase signed_package "$work/signed-from-file"
expect "signs with the passphrase in a file (KESP_SIGNING_PASSPHRASE_FILE)" \
  "$status/$err/$(grep -c 'signed the 5 Maven files' <<<"$log")/$(own_lines)" "0//1/0"
check_package "$work/signed-from-file" --published --signed
publication=$sources/packaging/publishing.ini

# The same sources give the same bytes from any path: the tree copied to a
# second path, its fixture built there and packed by the copy's packer.
second=$work/second-checkout/of/kesp
mkdir -p "$second"
(cd "$sources" && tar --exclude=./build --exclude=./.git -cf - .) | tar -xf - -C "$second"
make_builds "$work/second-builds" "$second"
packer_sources=$second
package "$work/second-out" "${builds[@]}"
packer_sources=$sources
builds=("${first_builds[@]}")
expect "packs from the second path" "$status/$err" "0/"
expect "the second path's AAR, symbols, jars, POM, metadata and checksums are byte for byte the first's" \
  "$(diff -r "$work/out" "$work/second-out" && echo same)" "same"

# The figures docs/publishing.md quotes from a packed build, written by the
# figures script: here from the fixture's packing, into a copy of the page,
# which --check then holds to them, and refuses once a figure is typed over.
page=$work/publishing.md
cp "$sources/docs/publishing.md" "$page"
figures() { "$sources/packaging/py" figures --symbolizer "$symbolizer" --abi x86_64 --function kesp_score "$@" "$work/out" "$page"; }
build_id=$(python3 -c "import sys; from kesp_dev import elf; print(elf.read_elf(sys.argv[1]).build_id())" \
  "$work/builds/x86_64/jniLibs/x86_64/libkesp.so")
set +e
figures >/dev/null
status=$?
set -e
regions=$(sed -n 's/^<!-- figures: \(.*\) -->$/\1/p' "$page" | tr '\n' ' ')
expect "the figures script writes each region of the page from the packed fixture" \
  "$status/$regions/$(grep -c "BuildId: $build_id)" "$page")/$(grep -c '^kesp_score$' "$page")/$(grep -c '^| `libkesp_jni.so` | [0-9,–]* bytes | [0-9,–]* bytes |$' "$page")" \
  "0/sizes frame symbolize printed /1/1/1"
expect "... which --check then finds the build's" "$(figures --check 2>&1 && echo same)" "same"
sed -i 's/^\(| `libkesp.so` | \)[0-9,]*/\11,000/' "$page"
expect "... and --check refuses a size typed over, naming its region" \
  "$(figures --check 2>&1 || echo "status $?")" \
  "figures: $page: the region 'sizes' is not this build's: packaging/py figures $work/out $page writes it
status 1"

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

saved_strip=$strip strip=/bin/false
refused "a library the strip tool cannot strip" "/bin/false could not strip" "" "${builds[0]}"
strip=$saved_strip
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
