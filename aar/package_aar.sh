#!/usr/bin/env bash
# Packs Android builds of libkesp.so and libkesp_jni.so, the Java classes and
# the public headers into kesp-VERSION.aar, an Android library that carries a
# Prefab package, and lays out a local Maven repository beside it.
#
# Usage: package_aar.sh --readelf READELF --version VERSION
#          --classes CLASSES_JAR --rules PROGUARD_RULES --header HEADER [--header ...]
#          --out DIR JNI_DIR...
# Each JNI_DIR holds a directory per ABI (arm64-v8a, armeabi-v7a, x86, x86_64)
# with that ABI's libkesp.so and libkesp_jni.so, as an Android build lays them
# out. Every library is checked to be an Android build of its ABI before
# anything is written; the first that is not stops the packaging, in one line.
# What Prefab records of each ABI (its API level, the NDK's major version) is
# read off the library's own Android note, so it cannot disagree with it.
set -euo pipefail
shopt -s inherit_errexit  # a refusal deep in a $(...) stops the script, once
# The package of the Java class is the AAR's package name and Maven group.
package=dev.kesp
group=dev.kesp
min_sdk=23

refuse() {
  echo "kesp-aar: $*" >&2
  exit 1
}

readelf="" version="" classes="" rules="" out=""
headers=() jni_dirs=()
while [ $# -gt 0 ]; do
  case $1 in
    --readelf | --version | --classes | --rules | --header | --out)
      [ $# -ge 2 ] || refuse "$1 needs a value"
      case $1 in
        --readelf) readelf=$2 ;;
        --version) version=$2 ;;
        --classes) classes=$2 ;;
        --rules) rules=$2 ;;
        --header) headers+=("$2") ;;
        --out) out=$2 ;;
      esac
      shift 2
      ;;
    -*) refuse "unknown option $1" ;;
    *) jni_dirs+=("$1"); shift ;;
  esac
done
for option in readelf version classes rules out; do
  [ -n "${!option}" ] || refuse "--$option is required"
done
[ ${#jni_dirs[@]} -gt 0 ] || refuse "no directory of Android libraries given"
# Prefab, like CMake, takes only numeric versions.
[[ $version =~ ^[0-9]+(\.[0-9]+){0,3}$ ]] || refuse "version $version is not numeric major[.minor[.patch[.tweak]]]"
[ -f "$classes" ] || refuse "no $classes: build the Java classes first"
[ -f "$rules" ] || refuse "no shrinker rules $rules"
have_kesp_h=0
for header in "${headers[@]}"; do
  [ -f "$header" ] || refuse "no header $header"
  [ "$(basename "$header")" != kesp.h ] || have_kesp_h=1
done
[ "$have_kesp_h" = 1 ] || refuse "kesp.h is not among the headers"

# readelf's output is captured whole before it is searched (a grep that stops
# early would kill readelf with SIGPIPE).
elf_table() {
  local table
  table=$("$readelf" -W "$1" "$2" 2>&1) || refuse "$2: $readelf cannot read it ($(head -n 1 <<<"$table"))"
  printf '%s\n' "$table"
}

machine_of() {
  case $1 in
    arm64-v8a) echo "AArch64" ;;
    armeabi-v7a) echo "ARM" ;;
    x86) echo "Intel 80386" ;;
    x86_64) echo "Advanced Micro Devices X86-64" ;;
    *) return 1 ;;
  esac
}

# check_android_library ABI FILE: refuses FILE unless it is a shared object
# for ABI, built against bionic with the NDK; prints "API NDK_MAJOR" from its
# Android note.
check_android_library() {
  local abi=$1 file=$2 header machine dynamic needed notes desc bytes api ndk="" byte
  [ -f "$file" ] || refuse "no $file: build the $abi libraries first"
  header=$(elf_table -h "$file")
  grep -q '^ *Type: *DYN' <<<"$header" || refuse "$file is not a shared object"
  machine=$(sed -n 's/^ *Machine: *//p' <<<"$header")
  [ "$machine" = "$(machine_of "$abi")" ] || refuse "$file is for $machine, not $abi"
  dynamic=$(elf_table -d "$file")
  needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
  # glibc's libraries carry a version in their names; bionic's do not.
  if grep -qE '\.so\.[0-9]' <<<"$needed"; then
    refuse "$file needs $(grep -E '\.so\.[0-9]' <<<"$needed" | head -n 1): a glibc build, not an Android one"
  fi
  notes=$(elf_table -n "$file")
  grep -q '^Displaying notes found in: \.note\.android\.ident$' <<<"$notes" ||
    refuse "$file has no Android ident note (.note.android.ident): not an NDK build"
  # The note's description: the API level (32-bit, little-endian on every
  # Android ABI), then the NDK's release ("r22") in a 64-byte field.
  desc=$(awk '/^Displaying notes found in: \.note\.android\.ident$/ { found = 1 }
    found && /description data:/ { sub(/.*description data: */, ""); print; exit }' <<<"$notes")
  read -r -a bytes <<<"$desc"
  [ ${#bytes[@]} -ge 4 ] || refuse "$file: its Android note holds no API level"
  api=$((16#${bytes[3]}${bytes[2]}${bytes[1]}${bytes[0]}))
  (( api <= min_sdk )) || refuse "$file is built for API $api, above the AAR's minimum of $min_sdk"
  for byte in "${bytes[@]:4:64}"; do
    [ "$byte" = 00 ] && break
    ndk+=$(printf '%b' "\\x$byte")
  done
  [[ $ndk =~ ^r([0-9]+) ]] || refuse "$file: its Android note names no NDK release"
  echo "$api ${BASH_REMATCH[1]}"
}

# Check everything before writing anything.
abis=() abi_dirs=() apis=() ndks=()
for dir in "${jni_dirs[@]}"; do
  [ -d "$dir" ] || refuse "no $dir: build that Android ABI first"
  found=0
  for abi_dir in "$dir"/*/; do
    abi_dir=${abi_dir%/}
    [ -d "$abi_dir" ] || continue
    abi=$(basename "$abi_dir")
    machine_of "$abi" >/dev/null || refuse "$abi_dir is not named for an Android ABI"
    for seen in "${abis[@]}"; do
      [ "$seen" != "$abi" ] || refuse "$abi is given twice (again in $dir)"
    done
    info=$(check_android_library "$abi" "$abi_dir/libkesp.so")
    check_android_library "$abi" "$abi_dir/libkesp_jni.so" >/dev/null
    read -r api ndk <<<"$info"
    abis+=("$abi") abi_dirs+=("$abi_dir") apis+=("$api") ndks+=("$ndk")
    found=1
  done
  [ "$found" = 1 ] || refuse "$dir holds no ABI's libraries: build that Android ABI first"
done

stage=$(mktemp -d "${TMPDIR:-/tmp}/kesp-aar-XXXXXX")
trap 'rm -rf "$stage"' EXIT
aar_root=$stage/aar
module=$aar_root/prefab/modules/kesp
mkdir -p "$module/include"

cat >"$aar_root/AndroidManifest.xml" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<manifest xmlns:android="http://schemas.android.com/apk/res/android"
    package="$package">
    <uses-sdk android:minSdkVersion="$min_sdk" />
</manifest>
EOF
cp "$classes" "$aar_root/classes.jar"
# The app's shrinker applies the library's consumer rules; the plugin also
# expects the library's resource symbols, of which it has none.
cp "$rules" "$aar_root/proguard.txt"
: >"$aar_root/R.txt"
cat >"$aar_root/prefab/prefab.json" <<EOF
{
  "schema_version": 2,
  "name": "kesp",
  "version": "$version",
  "dependencies": []
}
EOF
# One module, libkesp.so, which needs nothing more to be linked with it.
cat >"$module/module.json" <<EOF
{
  "export_libraries": [],
  "library_name": "libkesp"
}
EOF
cp "${headers[@]}" "$module/include/"
# Unstripped: the Android Gradle Plugin strips what it packs into an app and
# keeps the symbols for crash reports.
for i in "${!abis[@]}"; do
  abi=${abis[$i]}
  mkdir -p "$aar_root/jni/$abi" "$module/libs/android.$abi"
  cp "${abi_dirs[$i]}/libkesp.so" "${abi_dirs[$i]}/libkesp_jni.so" "$aar_root/jni/$abi/"
  cp "${abi_dirs[$i]}/libkesp.so" "$module/libs/android.$abi/"
  cat >"$module/libs/android.$abi/abi.json" <<EOF
{
  "abi": "$abi",
  "api": ${apis[$i]},
  "ndk": ${ndks[$i]},
  "stl": "none",
  "static": false
}
EOF
done

# A fixed time on every entry, so that the same inputs give the same archive.
aar_name=kesp-$version.aar
mapfile -t entries < <(cd "$aar_root" && find . -type f -printf '%P\n' | LC_ALL=C sort)
(cd "$aar_root" && "${CMAKE:-cmake}" -E tar cf "$stage/$aar_name" --format=zip \
  --mtime="2000-01-01 00:00:00 UTC" -- "${entries[@]}")

maven=$stage/maven/${group//.//}/kesp/$version
mkdir -p "$maven"
cp "$stage/$aar_name" "$maven/"
cat >"$maven/kesp-$version.pom" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://maven.apache.org/POM/4.0.0"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
    xsi:schemaLocation="http://maven.apache.org/POM/4.0.0 https://maven.apache.org/xsd/maven-4.0.0.xsd">
  <modelVersion>4.0.0</modelVersion>
  <groupId>$group</groupId>
  <artifactId>kesp</artifactId>
  <version>$version</version>
  <packaging>aar</packaging>
</project>
EOF

mkdir -p "$out"
rm -rf "${out:?}/maven/${group//.//}/kesp/$version"
mkdir -p "$out/maven/${group//.//}/kesp"
mv "$maven" "$out/maven/${group//.//}/kesp/"
mv "$stage/$aar_name" "$out/$aar_name"
echo "kesp-aar: $out/$aar_name (${abis[*]}), Maven repository $out/maven"
