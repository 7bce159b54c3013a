#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Unreal plugin folder: packed with the project's packer from a fixture
# of tiny Android libraries for all four ABIs (no NDK needed), its manifest,
# UPL file and Build.cs checked, and its C++ compiled against kesp's headers
# with a minimal stand-in for the engine, once as for Android (and run on the
# simulated device against this build's host libraries) and once as for
# every other platform.
# Usage: unreal_test.sh SOURCE_DIR VERSION CXX LIBKESP LIBKESP_READ PROBE SHARED_DIR GOVERNOR_FEED
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/common.sh"
source "$here/../../packaging/engines/android_fixture.sh"
sources=$1 version=$2 cxx=$3 libkesp=$4 libkesp_read=$5 probe=$6 shared=$7 governor_feed=$8
work=$(mktemp -d "$shared/kesp-unreal-XXXXXX")
[ -n "${KESP_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

pack() {  # pack OUT BUILD_DIR...: sets $err and $status
  local out=$1
  shift
  set +e
  err=$("$sources/packaging/py" engines unreal --sources "$sources" --out "$out" "$@" 2>&1 >/dev/null)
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
python3 "$here/../../packaging/engines/check_unreal_plugin.py" "$plugin" "$version" "$sources" || failures=$((failures + 1))

# The C++ as the engine's compiler sees it once its header tool has run.
module=$plugin/Source/Kesp
flags=(-std=c++17 -Wall -Wextra -Werror -I"$here/unreal/standin" -I"$module/Public")
compile() {  # compile WITH_LIBRARY OUT_DIR: the module into OUT_DIR/module/, the checks into OUT_DIR
  mkdir -p "$2/module"
  local defines=(-DKESP_WITH_LIBRARY="$1") source
  [ "$1" = 0 ] || defines+=(-I"$plugin/Source/ThirdParty/kesp/include")
  for source in "$module"/Private/*.cpp; do
    "$cxx" "${flags[@]}" "${defines[@]}" -c "$source" -o "$2/module/$(basename "$source" .cpp).o" || return 1
  done
  for source in "$here"/unreal/{blueprint,governor,watcher,sources,lifecycle,available}_check.cpp; do
    "$cxx" "${flags[@]}" "${defines[@]}" -c "$source" -o "$2/$(basename "$source" .cpp).o" || return 1
  done
}
expect "the module compiles as for Android, against kesp.h and kesp_read.h" \
  "$(compile 1 "$work/android" 2>&1 && echo ok)" "ok"
expect "the module compiles as for every other platform, without them" \
  "$(compile 0 "$work/other" 2>&1 && echo ok)" "ok"
mkdir -p "$work/libs"
cp "$libkesp" "$libkesp_read" "$work/libs/"
for check in blueprint governor watcher sources lifecycle available; do
  "$cxx" -o "$work/android/$check" "$work/android/${check}_check.o" "$work/android/module"/*.o \
    -L"$work/libs" -lkesp -lkesp_read -Wl,-rpath,"$work/libs"
  "$cxx" -o "$work/other/$check" "$work/other/${check}_check.o" "$work/other/module"/*.o
done

# On the simulated device: the score is the C call's, the reading and the
# trend the library's, "available" false where an entry cannot be opened,
# and a score only with a reading; elsewhere "not available".
while IFS='|' read -r options reading; do
  read -r -a device <<<"$options"
  simulate --share "$shared" "${device[@]}" -- "$probe"
  c_score=$out
  simulate --share "$shared" "${device[@]}" -- "$work/android/blueprint"
  expect "as for Android on '$options': the C call's score, then $reading" "$out/$status" "$c_score $reading/0"
done <<TABLE
|0 0 0 45000 55000 10000 5 4 0 -1 1 1 5
--no-sensor|1 1 2 0 55000 0 0 5 0 -1 0 0 0
--unopenable-thermlmt|3 2 6 45000 0 0 0 5 0 -1 0 0 0
--sensor hot|5 1 0 0 55000 0 0 5 0 -1 0 0 0
TABLE
simulate --share "$shared" -- "$work/other/blueprint"
expect "as for other platforms: 0, not available" "$out/$err/$status" "0 9 0 0 0 0 0 0 7 0 -1 0 0 0//0"

# Read Thermal Any Source on every row of the C table of devices
# (tests/abi/sources) but those of a zone, which the plugin does not opt in
# to; without the library, not available.
if "$sources/tests/abi/sources/sources_test.sh" --binding unreal --share "$shared" -- \
  "$work/android/sources"; then
  echo "ok    Read Thermal Any Source gives the C table's rows"
else
  echo "FAIL  Read Thermal Any Source gives the C table's rows"
  failures=$((failures + 1))
fi
simulate --share "$shared" -- "$work/other/sources"
expect "Read Thermal Any Source as for other platforms: no source, not available" "$out/$err/$status" \
  "source=0 status=9 entry=0 error=0 score=0 platform_status=-2 platform_headroom=nan//0"

# One "available": Is Kesp Available and Get Kesp Source on the table of
# devices that every binding's "available" is held to; without the
# library, not available.
if "$sources/tests/abi/sources/available_test.sh" --binding unreal --share "$shared" -- \
  "$work/android/available"; then
  echo "ok    the table of \"available\" through Is Kesp Available"
else
  echo "FAIL  the table of \"available\" through Is Kesp Available"
  failures=$((failures + 1))
fi
simulate --share "$shared" -- "$work/other/available"
expect "Is Kesp Available as for other platforms: false, no source" "$out/$err/$status" "available=false source=0//0"

# A later libkesp_read.so whose reading and trend have statuses this plugin
# does not know: the reading's Unreadable, the trend's Noisy with its rate and
# no seconds left, as kesp_read.h has every binding read them.
mkdir -p "$work/later"
cp "$libkesp" "$work/later/"
"$cxx" "${flags[@]}" -I"$plugin/Source/ThirdParty/kesp/include" -shared -fPIC \
  -o "$work/later/libkesp_read.so" "$here/unreal/later_read.cpp"
"$cxx" -o "$work/android/later" "$work/android/blueprint_check.o" "$work/android/module"/*.o \
  -L"$work/later" -lkesp -lkesp_read -Wl,-rpath,"$work/later"
simulate --share "$shared" -- "$work/android/later"
expect "statuses of a later library read as Unreadable and Noisy: no score, yet available" \
  "$(cut -d' ' -f2,3,9-13 <<<"$out")/$status" "4 1 3 125 -1 1 0/0"
"$cxx" -o "$work/android/later-watcher" "$work/android/watcher_check.o" "$work/android/module"/*.o \
  -L"$work/later" -lkesp -lkesp_read -Wl,-rpath,"$work/later"
expect "a watcher event of a later library reads as Status when positive, as Invalid when not" \
  "$(printf '0 5 1\n0 5 2\n' | "$work/android/later-watcher" feed)" $'2 0 3\n5 0 3'

# The sample governor: ticked, it reads every Interval (0.25 s) and
# broadcasts a change to what is bound; without the library it stays at
# the highest rate.
while IFS='|' read -r build options heard; do
  read -r -a device <<<"$options"
  simulate --share "$shared" "${device[@]}" -- "$work/$build/governor" tick
  expect "the governor ticked as for $build on '$options': $heard" "$out/$status" "$heard/0"
done <<TABLE
android||heard [], 60
android|--sensor 54000|heard [30], 30
android|--no-sensor|heard [], 60
other||heard [], 60
TABLE
# Fed a shipped scenario read every 100 ms of its time, it changes the rate
# where the governor of docs/reading.md does, on the samples' one policy.
for name in heat-soak throttle-recover limit-drop; do
  python3 "$sources/tests/tools/app/governor_readings.py" "$sources/scenarios/$name.csv" "$sources" \
    >"$work/$name.readings"
  docs=$("$governor_feed" docs <"$work/$name.readings")
  set +e
  out=$("$work/android/governor" feed <"$work/$name.readings")
  status=$?
  set -e
  expect "the governor on $name changes as the docs' does: $docs" "$out/$status" "$docs/0"
done

# The watcher: the library's through kesp_watch_*, against the C watcher's
# vectors (a status this plugin does not know reported as Unreadable; the
# trace whose dwell no float of seconds holds left out); created without an
# outer and ticked, it reports the first reading to a bound listener, once;
# without the library, the first reading, NotLoaded.
"$work/android/watcher" vectors "$sources/tests/unit/watch/watch_vectors.csv" >"$work/watch-vectors" ||
  echo "exit $?" >>"$work/watch-vectors"
expect "the watcher matches the C watcher's vectors" \
  "$(tail -1 "$work/watch-vectors" | sed -E 's/^[0-9]+ lines, [0-9]+ reports, //; s/, [0-9]+ skipped$//')" "0 differ"
while IFS='|' read -r build options heard; do
  read -r -a device <<<"$options"
  simulate --share "$shared" "${device[@]}" -- "$work/$build/watcher" tick 0.05 0.1 </dev/null
  expect "the watcher ticked once as for $build on '$options' broadcasts: $heard" "$out/$status" "$heard/0"
done <<TABLE
android||1 0 5
android|--no-sensor|1 1 0
other||1 9 0
TABLE

# Living as the engine's objects do, on the stand-in's frames and garbage
# collection: a watcher and a governor tick once made and stop once
# collected (the stand-in refuses a tickable a UObject registers while it
# is constructed); the game instance's subsystem watcher reports after a
# collection with nothing of the game's holding it, where a watcher only
# bound is collected; a paused game ticks only the watcher that ticks when
# paused; the severity of each score, and the bridge raising each change
# of it on the engine's delegate only when set.
for build in android other; do
  simulate --share "$shared" -- "$work/$build/lifecycle" construct
  expect "as for $build: made, two tickables; collected, none" "$out/$status" "made 2, collected 0/0"
done
while IFS='|' read -r build options heard; do
  read -r -a device <<<"$options"
  simulate --share "$shared" "${device[@]}" -- "$work/$build/lifecycle" gc
  expect "as for $build on '$options': the subsystem's watcher outlives a collection, an unheld one does not" \
    "$out/$status" "subsystem [$heard], unheld [], 0 ticking after shutdown/0"
done <<TABLE
android||1 0 5
android|--no-sensor|1 1 0
other||1 9 0
TABLE
simulate --share "$shared" -- "$work/android/lifecycle" pause
expect "paused, only the watcher that ticks when paused reads; running, both" "$out/$status" \
  "paused: [] [1 0 5]; running: [1 0 5] [1 0 5]/0"
expect "the engine's severity of each score, Unknown without a reading" \
  "$("$work/android/lifecycle" severity | tr '\n' ';')" \
  "$(tr '\n' ';' <<TABLE
Reading -2 Critical
Reading -1 Critical
Reading 0 Critical
Reading 1 Serious
Reading 2 Serious
Reading 3 Bad
Reading 4 Bad
Reading 5 Bad
Reading 6 Good
Reading 7 Good
Reading 8 Good
Reading 9 Good
1 7 Unknown
9 7 Unknown
TABLE
)"
scores=$'0 7\n0 8\n0 4\n0 4\n0 2\n0 -1\n1 0\n0 9\n'
expect "the bridge raises Good, Bad, Serious, Critical, Unknown, Good: each change of severity once" \
  "$("$work/android/lifecycle" bridge 1 <<<"$scores")" "raised [1 2 3 4 0 1]"
expect "the bridge raises nothing unless set" "$("$work/android/lifecycle" bridge 0 <<<"$scores")" "raised []"
finish
