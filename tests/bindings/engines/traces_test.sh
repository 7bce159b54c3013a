#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# shellcheck source-path=SCRIPTDIR
# The system trace's counters from Java, C# and Unreal on one replay: Java's
# KespTrace (HotSpot), the Unity package's KespTrace as for a player (Mono,
# P/Invoke into libkesp_read.so) and Unreal's Trace Thermal Reading (g++
# against the engine stand-in), all three at once on the same simulated
# device with its trace on, each reading the driver every 20 ms and tracing
# every reading. Each process's counter lines, a run of like readings taken
# as one, are the replay's readings; Unreal's CSV stats hold its last one.
# Usage: traces_test.sh SOURCE_DIR SHARED_DIR CXX LIB_DIR JAVA CLASSES_JAR CHECK_JAR JNI_DIR
set -euo pipefail
usage="usage: traces_test.sh SOURCE_DIR SHARED_DIR CXX LIB_DIR JAVA CLASSES_JAR CHECK_JAR JNI_DIR"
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
work=$(mktemp -d "$shared/kesp-traces-XXXXXX")
[ -n "${KESP_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

# The Unity package's Runtime with the files the packer generates, as for
# a player, with the check program.
source "$here/engine_builds.sh"
mkdir -p "$work/player"
generate_runtime
compile_cs() {
  mcs -noconfig -langversion:7.2 -warnaserror -nologo -r:System.dll -r:System.Core.dll -define:UNITY_ANDROID \
    -target:library -out:"$work/player/Dev.Kesp.dll" "$sources"/bindings/unity/Runtime/*.cs "$work"/generated/*.cs &&
    mcs -noconfig -langversion:7.2 -warnaserror -nologo -r:System.dll -r:"$work/player/Dev.Kesp.dll" \
      -out:"$work/player/TraceCheck.exe" "$here/unity/TraceCheck.cs"
}
expect "the Unity Runtime compiles as for a player" "$(compile_cs 2>&1 && echo ok)" "ok"
expect "the Unreal module compiles as for Android" "$(compile_unreal_check trace_check 2>&1 && echo ok)" "ok"

# A score of 9 held 2.5 s while the three start, then 2, the sensor
# missing, and 7, each held a second, 50 readings of each program's.
cat >"$work/replay.csv" <<'EOC'
time_ms,temperature,limit
0,45000,85000
2500,80000,85000
3500,,85000
4500,70000,85000
EOC
# "score status source temperature headroom" of each.
cat >"$work/expected" <<'EOC'
9 0 1 45000 40000
2 0 1 80000 5000
0 1 0 0 0
7 0 1 70000 15000
EOC
cat >"$work/trace_all.sh" <<EOS
#!/usr/bin/env bash
run() {  # run NAME COMMAND...
  local name=\$1
  shift
  { "\$@" >"$work/\$name.out" 2>&1; echo "exit \$?" >>"$work/\$name.out"; } &
}
run java "$java" -XX:-UsePerfData -Djava.library.path="$jni" -cp "$classes:$check" TraceCheck 20 7
# The stand-in libandroid.so's directory stays on the library path.
run player env LD_LIBRARY_PATH="$libs:\$LD_LIBRARY_PATH" mono "$work/player/TraceCheck.exe" 20 300
run unreal "$work/unreal/trace_check" 20 300
wait
EOS
simulate_host --platform-api 35 --atrace "$work/lines" --replay "$work/replay.csv" --share "$shared" -- \
  bash "$work/trace_all.sh"
expect "the replay ran" "$status" "0"
expect "Java's watcher traced every reading, through its four reports" "$(cat "$work/java.out")" $'1 4\nexit 0'
expect "C#'s watcher traced every reading" "$(cat "$work/player.out")" $'1 300\nexit 0'
expect "Unreal's watcher traced every reading, and its CSV stats hold the last" \
  "$(sed -n 1p "$work/unreal.out")/$(sed -n 4p "$work/unreal.out")/$(sed -n 2p "$work/unreal.out")" \
  "written 300/exit 0/$(sed -n 3p "$work/unreal.out")"
expect "each traced the replay's readings, the same counter lines" \
  "$(python3 "$sources/tests/abi/trace/counter_lines.py" bindings "$work/lines" 3 "$work/expected" 2>&1)" ""
finish
