#!/usr/bin/env bash
# The Unreal plugin folder: packed with the project's packer from a fixture
# of tiny Android libraries for all four ABIs (no NDK needed), its manifest,
# UPL file and Build.cs checked, and its C++ compiled against kesp's headers
# with a minimal stand-in for the engine, once as for Android (and run on the
# simulated device against this build's host libraries) and once as for
# every other platform.
# Usage: unreal_test.sh SOURCE_DIR VERSION CXX LIBKESP LIBKESP_READ PROBE SHARED_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../scripts/common.sh"
source "$here/android_fixture.sh"
sources=$1 version=$2 cxx=$3 libkesp=$4 libkesp_read=$5 probe=$6 shared=$7
work=$(mktemp -d "$shared/kesp-unreal-XXXXXX")
[ -n "${KESP_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

pack() {  # pack OUT BUILD_DIR...: sets $err and $status
  local out=$1
  shift
  set +e
  err=$(python3 "$sources/engines/pack_engines.py" unreal --sources "$sources" --out "$out" "$@" 2>&1 >/dev/null)
  status=$?
  set -e
}
android_fixture "$work" "$sources"
mapfile -t builds <<<"${fixture_builds%$'\n'}"
zip=Kesp-$version-unreal.zip
pack "$work/out" "${builds[@]}"
expect "packs the fixture's four ABIs" "$status/$err" "0/"
pack "$work/again" "${builds[@]}"
expect "a second pack is byte for byte the first" \
  "$status/$(cmp "$work/out/$zip" "$work/again/$zip" && echo same)" "0/same"
expect "the zip holds the plugin folder" \
  "$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$work/out/$zip")" \
  "$(cd "$work/out/unreal" && find Kesp -type f | LC_ALL=C sort)"
pack "$work/refused" "${builds[@]:1}"
expect "refuses a pack without arm64-v8a in one line, writing nothing" \
  "$status/$(wc -l <<<"$err")/$([[ $err == "kesp-unreal: no build of arm64-v8a"* ]] && echo why)/$(ls -A "$work/refused" 2>/dev/null)" \
  "1/1/why/"
plugin=$work/out/unreal/Kesp
python3 "$here/check_unreal_plugin.py" "$plugin" "$version" "$sources" || failures=$((failures + 1))

# The C++ as the engine's compiler sees it once its header tool has run.
module=$plugin/Source/Kesp
flags=(-std=c++17 -Wall -Wextra -Werror -I"$here/unreal/standin" -I"$module/Public")
compile() {  # compile WITH_LIBRARY OUT_DIR
  mkdir -p "$2"
  local defines=(-DKESP_WITH_LIBRARY="$1")
  [ "$1" = 0 ] || defines+=(-I"$plugin/Source/ThirdParty/kesp/include")
  for source in "$module"/Private/*.cpp "$here/unreal/blueprint_check.cpp"; do
    "$cxx" "${flags[@]}" "${defines[@]}" -c "$source" -o "$2/$(basename "$source" .cpp).o" || return 1
  done
}
expect "the module compiles as for Android, against kesp.h and kesp_read.h" \
  "$(compile 1 "$work/android" 2>&1 && echo ok)" "ok"
expect "the module compiles as for every other platform, without them" \
  "$(compile 0 "$work/other" 2>&1 && echo ok)" "ok"
mkdir -p "$work/libs"
cp "$libkesp" "$libkesp_read" "$work/libs/"
"$cxx" -o "$work/android/check" "$work/android"/*.o -L"$work/libs" -lkesp -lkesp_read -Wl,-rpath,"$work/libs"
"$cxx" -o "$work/other/check" "$work/other"/*.o

# A later libkesp_read.so, whose trend says a status this plugin does not
# know (99) with a rate and seconds left: Noisy, the rate kept, no seconds.
mkdir -p "$work/later"
cat >"$work/later/read.c" <<'EOC'
#include <string.h>
#include "kesp_read.h"
int32_t kesp_read(struct kesp_reading* reading, size_t size) {
  static int64_t time_ns;
  memset(reading, 0, size);
  reading->size = sizeof *reading;
  reading->temperature = 50000;
  reading->limit = 85000;
  reading->headroom = 35000;
  reading->score = 9;
  reading->time_ns = time_ns += 100000000;
  return KESP_STATUS_READING;
}
int32_t kesp_trend_init(struct kesp_trend* trend, size_t size) {
  memset(trend, 0, size);
  trend->status = KESP_TREND_TOO_FEW;
  return trend->status;
}
int32_t kesp_trend_add(struct kesp_trend* trend, int32_t temperature, int32_t limit, int64_t time_ns) {
  (void)temperature, (void)limit, (void)time_ns;
  trend->status = 99;
  trend->rate = 125.0;
  trend->seconds_left = 42.0;
  return trend->status;
}
EOC
"$cxx" -x c -shared -fPIC -I"$plugin/Source/ThirdParty/kesp/include" -o "$work/later/libkesp_read.so" \
  "$work/later/read.c"
cp "$libkesp" "$work/later/"
"$cxx" -o "$work/android/check-later" "$work/android"/*.o -L"$work/later" -lkesp -lkesp_read \
  -Wl,-rpath,"$work/later"

# On the simulated device: the score is the C call's, the reading and the
# trend the library's; elsewhere "not available".
while IFS='|' read -r options reading; do
  read -r -a device <<<"$options"
  simulate --share "$shared" "${device[@]}" -- "$probe"
  c_score=$out
  simulate --share "$shared" "${device[@]}" -- "$work/android/check"
  expect "as for Android on '$options': the C call's score, then $reading" "$out/$status" "$c_score $reading/0"
done <<TABLE
|0 0 0 45000 55000 10000 5 4 0 -1 1
--no-sensor|1 1 2 0 55000 0 0 5 0 -1 1
--unopenable-thermlmt|3 2 6 45000 0 0 0 5 0 -1 1
TABLE
simulate --share "$shared" -- "$work/android/check-later"
expect "with a later library's trend status: Noisy, its rate, no seconds left" "${out#* }/$status" \
  "0 0 0 50000 85000 35000 9 3 125 -1 1/0"
simulate --share "$shared" -- "$work/other/check"
expect "as for other platforms: 0, not available" "$out/$err/$status" "0 9 0 0 0 0 0 0 7 0 -1 0//0"
finish
