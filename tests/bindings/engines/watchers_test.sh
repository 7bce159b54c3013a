#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# shellcheck source-path=SCRIPTDIR
# The watchers of Java, C# and Unreal on one replay: a recording replayed by
# kesp-simulate at speed 10, watched at once by Java's KespWatcher (HotSpot),
# the Unity package's KespWatcher as for a player (Mono, P/Invoke into
# libkesp_read.so) and Unreal's UKespWatcher (g++ against the engine
# stand-in, ticked), all three reading the same simulated device, and by
# the Unity package's Editor port replaying the same recording in-process.
# Each reports the same events, the ones the watcher's rules give.
# Usage: watchers_test.sh SOURCE_DIR SHARED_DIR CXX LIB_DIR JAVA CLASSES_JAR CHECK_JAR JNI_DIR
set -euo pipefail
usage="usage: watchers_test.sh SOURCE_DIR SHARED_DIR CXX LIB_DIR JAVA CLASSES_JAR CHECK_JAR JNI_DIR"
case ${1:-} in
  -h | --help) echo "$usage"; exit 0 ;;
esac
[ $# -eq 8 ] || { echo "$usage" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../support/common.sh
source "$here/../../support/common.sh"
sources=$1 shared=$2 cxx=$3 libs=$4 java=$5 classes=$6 check=$7 jni=$8
for tool in mcs mono; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool (scripts/install-deps brings it)"; exit 77; }
done
work=$(mktemp -d "$shared/kesp-watchers-XXXXXX")
[ -n "${KESP_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# The Unity package's Runtime with the files the packer generates, compiled
# as for a player and as for the Editor, with the check program.
source "$here/engine_builds.sh"
generate_runtime
compile_cs() {  # compile_cs NAME SYMBOL
  mkdir -p "$work/$1"
  mcs -noconfig -langversion:7.2 -warnaserror -nologo -r:System.dll -r:System.Core.dll -define:"$2" \
    -target:library -out:"$work/$1/Dev.Kesp.dll" "$sources"/bindings/unity/Runtime/*.cs "$work"/generated/*.cs &&
    mcs -noconfig -langversion:7.2 -warnaserror -nologo -r:System.dll -r:System.Core.dll \
      -r:"$work/$1/Dev.Kesp.dll" -out:"$work/$1/KespCheck.exe" "$here/unity/KespCheck.cs" \
      "$sources/bindings/unity/Samples~/FrameRateGovernor/FrameRateGovernor.cs" \
      "$work/FrameRateGovernorPolicy.cs"
}
expect "the Unity Runtime compiles as for a player" "$(compile_cs player UNITY_ANDROID 2>&1 && echo ok)" "ok"
expect "and as for the Editor" "$(compile_cs editor UNITY_EDITOR 2>&1 && echo ok)" "ok"
# The Unreal module as for Android, with the watcher's check program.
expect "the Unreal module compiles as for Android" "$(compile_unreal_check watcher_check 2>&1 && echo ok)" "ok"

# Scenario times at speed 10: a score of 9 held 3 s (while the four start),
# a drop to 2, a rise to 9 that holds 0.6 s (past the dwell of 0.3 s), a
# drop to 5, a blip up for 0.1 s (short of the dwell: never reported), the
# sensor missing, a reading again.
cp "$here/watch_replay.csv" "$work/replay.csv"
# Each watches at a period of 20 ms with a rise dwell of 300 ms until its
# standard input ends, a pipe that closes after the replay's end, and
# writes its reports, then its exit status.
cat >"$work/watch_all.sh" <<EOS
#!/usr/bin/env bash
run() {  # run NAME COMMAND...
  local name=\$1
  shift
  { sleep 6.8 | "\$@" >"$work/reports/\$name" 2>&1; echo "exit \$?" >>"$work/reports/\$name"; } &
}
run java "$java" -XX:-UsePerfData -Djava.library.path="$jni" -cp "$classes:$check" dev.kesp.WatchCheck live 20 300
run player env LD_LIBRARY_PATH="$libs" mono "$work/player/KespCheck.exe" watch-live 20 300
run unreal "$work/unreal/watcher_check" tick 0.02 0.3
run editor mono "$work/editor/KespCheck.exe" watch-live 20 300 "$work/replay.csv" 10
wait
EOS
mkdir -p "$work/reports"
simulate_host --replay "$work/replay.csv" --speed 10 --share "$shared" -- bash "$work/watch_all.sh"
expect "the replay ran" "$err/$status" "/0"

# "event status score": First 9, Drop 2, Rise 9, Drop 5, Status Missing 0,
# Status Reading 7; Java's listener is told the status and the score.
events=$'1 0 9\n3 0 2\n4 0 9\n3 0 5\n2 1 0\n2 0 7'
expect "Java's watcher reports the rules' events" "$(cat "$work/reports/java")" "$(cut -d' ' -f2- <<<"$events")"$'\nexit 0'
expect "C#'s on the player (the library's) reports the same, with their events" "$(cat "$work/reports/player")" \
  "$events"$'\nexit 0'
expect "Unreal's reports the same, with their events" "$(cat "$work/reports/unreal")" "$events"$'\nexit 0'
expect "C#'s Editor port, replaying the recording itself, reports the same" "$(cat "$work/reports/editor")" \
  "$events"$'\nexit 0'
finish
