#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Unity package: packed with the project's packer from a fixture of tiny
# Android libraries (no NDK needed), checked as Unity and npm read it, and
# its Runtime compiled from the packed files by Mono's mcs, once as for an
# Android player and once as for the Editor, and run under Mono: the player
# build against this build's host libraries on the simulated device, the
# Editor build replaying recordings on a clock the test steps.
# Usage: unity_test.sh SOURCE_DIR VERSION PROBE LIBKESP SHARED_DIR LIBKESP_READ GOVERNOR_FEED
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/common.sh"
source "$here/../../packaging/engines/android_fixture.sh"
sources=$1 version=$2 probe=$3 libkesp=$4 shared=$5 libkesp_read=$6 governor_feed=$7
packer=("$sources/packaging/py" engines)
for tool in mcs mono npm; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool (scripts/install-deps brings it)"; exit 77; }
done
work=$(mktemp -d "$shared/kesp-unity-XXXXXX")
[ -n "${KESP_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

pack() {  # pack OUT BUILD_DIR...: sets $err and $status
  local out=$1
  shift
  set +e
  err=$("${packer[@]}" unity --sources "$sources" --out "$out" "$@" 2>&1 >/dev/null)
  status=$?
  set -e
}

android_fixture "$work" "$sources"
mapfile -t builds <<<"${fixture_builds%$'\n'}"
tgz=dev.kesp-$version.tgz
pack "$work/out" "${builds[@]}"
expect "packs the fixture's libraries" "$status/$err" "0/"
package=$work/out/unity/package

# The same inputs give the same bytes, also from copies with other times.
cp -r "$work/builds" "$work/rebuilt"
find "$work/rebuilt" -exec touch -d '2031-05-06 07:08:09' {} +
pack "$work/again" "${builds[@]/$work\/builds/$work/rebuilt}"
expect "a second pack, of copies with other times, is byte for byte the first" \
  "$status/$(cmp "$work/out/$tgz" "$work/again/$tgz" && echo same)" "0/same"

# What Unity and npm read of it: the tarball's files are the staged
# folder's, npm would pack exactly those, the layout and every .meta.
npm_list=$(cd "$package" && npm pack --dry-run --json --ignore-scripts 2>/dev/null |
  python3 -c 'import json, sys; print("\n".join(sorted(f["path"] for f in json.load(sys.stdin)[0]["files"])))')
tar_list=$(tar tzf "$work/out/$tgz" | sed 's|^package/||' | sort)
expect "npm pack of the staged folder lists the tarball's files" "$npm_list" "$tar_list"
python3 "$here/../../packaging/engines/check_unity_package.py" "$work/out/$tgz" "$version" "$sources" || failures=$((failures + 1))

# package.json's links: from the publishing configuration's [unity]
# section, each where it is set; none from the tree's, where none is.
links() {  # the links of a package.json, one "field url" a line
  python3 -c 'import json, sys
m = json.load(open(sys.argv[1]))
print("\n".join(f"{k} {m[k]}" for k in ("documentationUrl", "changelogUrl", "licensesUrl") if k in m))' "$1"
}
expect "package.json has no links while the publishing configuration sets none" "$(links "$package/package.json")" ""
printf '%s\n' '[project]' 'url = https://kesp.invalid' '[unity]' 'documentationUrl = https://kesp.invalid/docs/unity' \
  'changelogUrl =' 'licensesUrl = https://kesp.invalid/LICENSE' >"$work/publishing.ini"
pack "$work/linked" --publication "$work/publishing.ini" "${builds[@]}"
expect "package.json has the links the publishing configuration sets, and only those" \
  "$status/$err/$(links "$work/linked/unity/package/package.json")" \
  "0//documentationUrl https://kesp.invalid/docs/unity"$'\n'"licensesUrl https://kesp.invalid/LICENSE"
python3 "$here/../../packaging/engines/check_unity_package.py" "$work/linked/$tgz" "$version" "$sources" >/dev/null ||
  { echo "FAIL  the package with links passes the package check"; failures=$((failures + 1)); }
printf '%s\n' '[unity]' 'changelogUrl = CHANGELOG.md' >"$work/bad-publishing.ini"
pack "$work/refused" --publication "$work/bad-publishing.ini" "${builds[@]}"
expect "refuses a link that is no URL in one line, writing nothing" \
  "$status/$(wc -l <<<"$err")/$([[ $err == *"changelogUrl is not an http(s) URL"* ]] && echo why)/$(ls -A "$work/refused" 2>/dev/null)" \
  "1/1/why/"

# A build lacking an ABI the package ships, and a glibc library: refused in
# one line, nothing written.
refused() {  # refused WHAT EXPECTED-REASON BUILD_DIR...
  local what=$1 reason=$2
  shift 2
  pack "$work/refused" "$@"
  expect "refuses $what in one line, writing nothing" \
    "$status/$(wc -l <<<"$err")/$([[ $err == "kesp-unity: "*"$reason"* ]] && echo why)/$(ls -A "$work/refused" 2>/dev/null)" \
    "1/1/why/"
}
others=()
for build in "${builds[@]}"; do [ "${build##*/}" = x86_64 ] || others+=("$build"); done
refused "a missing ABI" "no build of x86_64" "${others[@]}"
cp -r "$work/builds/x86_64" "$work/glibc"
cp "$libkesp" "$work/glibc/jniLibs/x86_64/libkesp.so"
refused "a host library" "a glibc build" "${others[@]}" "$work/glibc"

# The Runtime as Unity compiles it: C# 7.2, the class libraries alone (no
# UnityEngine), warnings as errors; once for an Android player, once for
# the Editor; the check program and the sample's governor with it.
compile() {  # compile NAME SYMBOL
  mkdir -p "$work/$1"
  mcs -noconfig -langversion:7.2 -warnaserror -warn:4 -nologo -r:System.dll -r:System.Core.dll \
    -define:"$2" -target:library -out:"$work/$1/Dev.Kesp.dll" "$package"/Runtime/*.cs &&
    mcs -noconfig -langversion:7.2 -warnaserror -nologo -r:System.dll -r:System.Core.dll \
      -r:"$work/$1/Dev.Kesp.dll" -out:"$work/$1/KespCheck.exe" "$here/unity/KespCheck.cs" \
      "$package/Samples~/FrameRateGovernor/FrameRateGovernor.cs" \
      "$package/Samples~/FrameRateGovernor/FrameRateGovernorPolicy.cs"
}
expect "the Runtime compiles as for an Android player" "$(compile player UNITY_ANDROID 2>&1 && echo ok)" "ok"
expect "the Runtime compiles as for the Editor" "$(compile editor UNITY_EDITOR 2>&1 && echo ok)" "ok"

# User code in a namespace of its own under Dev., as a game's scripts are:
# the package's namespace must not hide its class Kesp (CS0234).
printf '%s\n' 'using Dev.KespApi;' 'namespace Dev.Game { internal static class Use {' \
  '  internal static int Score() => Kesp.Score(); internal static bool Any() => Kesp.IsAvailable; } }' \
  'namespace Dev.Game.Thermal { internal static class Use { internal static int Score() => Kesp.Score(); } }' \
  'internal static class GlobalUse { internal static int Score() => Kesp.Score(); }' \
  >"$work/UserCode.cs"
expect "user code in the namespaces Dev.Game, Dev.Game.Thermal and the global one calls Kesp.Score()" \
  "$(mcs -noconfig -langversion:7.2 -warnaserror -nologo -r:System.dll -r:"$work/editor/Dev.Kesp.dll" \
    -target:library -out:"$work/UserCode.dll" "$work/UserCode.cs" 2>&1 && echo ok)" "ok"

# The Editor assembly's build check, compiled from the packed files against
# a stand-in for Unity's Editor interfaces and run as Unity runs build
# preprocessors: an Android build stops below API 23 or with an
# architecture the package has no library for; other platforms pass. The
# component's assembly with it, against a stand-in for the engine's.
mkdir -p "$work/build-check"
compile_build_check() {
  mcs -noconfig -langversion:7.2 -warnaserror -nologo -r:System.dll -target:library \
    -out:"$work/build-check/UnityEngine.dll" "$here/unity/UnityEngineStub.cs" &&
    mcs -noconfig -langversion:7.2 -warnaserror -nologo -r:System.dll -r:"$work/build-check/UnityEngine.dll" \
      -target:library -out:"$work/build-check/UnityEditor.dll" "$here/unity/UnityEditorStub.cs" &&
    cp "$work/editor/Dev.Kesp.dll" "$work/build-check/" &&
    mcs -noconfig -langversion:7.2 -warnaserror -warn:4 -nologo -r:System.dll -r:System.Core.dll \
      -r:"$work/build-check/UnityEngine.dll" -r:"$work/build-check/Dev.Kesp.dll" -target:library \
      -out:"$work/build-check/Dev.Kesp.Components.dll" "$package"/Runtime/Components/*.cs &&
    mcs -noconfig -langversion:7.2 -warnaserror -warn:4 -nologo -r:System.dll -r:System.Core.dll \
      -r:"$work/build-check/UnityEngine.dll" -r:"$work/build-check/Dev.Kesp.dll" \
      -r:"$work/build-check/UnityEditor.dll" -target:library -out:"$work/build-check/Dev.Kesp.Editor.dll" \
      "$package"/Editor/*.cs &&
    mcs -noconfig -langversion:7.2 -warnaserror -nologo -r:System.dll -r:System.Core.dll \
      -r:"$work/build-check/UnityEngine.dll" -r:"$work/build-check/UnityEditor.dll" \
      -r:"$work/build-check/Dev.Kesp.dll" -r:"$work/build-check/Dev.Kesp.Components.dll" \
      -r:"$work/build-check/Dev.Kesp.Editor.dll" -out:"$work/build-check/EditorCheck.exe" \
      "$here/unity/EditorCheck.cs" &&
    mcs -noconfig -langversion:7.2 -warnaserror -nologo -r:System.dll -r:System.Core.dll \
      -r:"$work/build-check/UnityEditor.dll" -out:"$work/build-check/BuildCheck.exe" "$here/unity/BuildCheck.cs"
}
expect "the Editor assembly and the component's compile against Unity's interfaces" \
  "$(compile_build_check 2>&1 && echo ok)" "ok"
while IFS='|' read -r platform api architectures verdict; do
  set +e
  got=$(mono "$work/build-check/BuildCheck.exe" "$work/build-check/Dev.Kesp.Editor.dll" "$platform" "$api" \
    "${architectures//+/|}" 2>&1)
  set -e
  expect "a build for $platform, API $api, $architectures: $verdict" \
    "$(sed -E 's/^(stops): .*(Minimum API Level is [0-9]+|has [^,]*, for which).*/\1 \2/' <<<"$got")" "$verdict"
done <<TABLE
Android|23|ARM64+ARMv7|passes
Android|24|ARM64+ARMv7+X86+X86_64|passes
Android|22|ARM64|stops Minimum API Level is 22
Android|23|ARM64+Other|stops has Other, for which
Android|23|ARM64+64|stops has 0x40, for which
iOS|22|Other|passes
TABLE

# ---- The player build, on the simulated device ------------------------------

mkdir -p "$work/libs" "$work/none" "$work/old"
cp "$libkesp" "$work/libs/"
cp "$libkesp_read" "$work/libs/"
# An older libkesp_read.so, without the functions this package calls.
cp "$libkesp" "$work/old/"
cp "$libkesp" "$work/old/libkesp_read.so"
player() {  # player LIBRARY_DIR [kesp-simulate options] -- ARG...
  local libs=$1
  shift
  local options=()
  while [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  simulate_host --share "$shared" "${options[@]}" -- \
    env LD_LIBRARY_PATH="$libs" mono "$work/player/KespCheck.exe" "$@"
}
# Score() is the C call's (its diagnostics included); ScoreOrNull() and
# Read() are kesp_read()'s: status, entry, errno, temperature, limit,
# headroom and score.
limit=$KESP_LIMIT_THRESHOLDS
while IFS='|' read -r options reading or_null; do
  device_options "$options"
  simulate --share "$shared" "${device[@]}" -- "$probe"
  c_call="$out/$err/$status"
  player "$work/libs" "${device[@]}" -- read
  IFS=/ read -r score got_or_null got_reading <<<"$out"
  expect "Score() on '$options' is the C call's" "$score/$err/$status" "$c_call"
  expect "Read() on '$options' is $reading" "$got_or_null/$got_reading" "$or_null/$reading"
done <<TABLE
|Reading None 0 45000 55000 10000 5|5
--sensor=37000|Reading None 0 37000 55000 18000 9|9
--sensor=52999|Reading None 0 52999 55000 2001 1|1
--sensor=55003|Reading None 0 55003 55000 -3 0|0
--sensor=55004|Reading None 0 55004 55000 -4 -1|-1
--sensor=57004|Reading None 0 57004 55000 -2004 -2|-2
--sensor=-5|Negative Sensor 0 -5 55000 0 0|null
--sensor=hot|NoNumber Sensor 0 0 55000 0 0|null
--sensor=2147483648|OutOfRange Sensor 0 0 55000 0 0|null
--no-sensor|Missing Sensor 2 0 55000 0 0|null
--unopenable-sensor|Unopenable Sensor 6 0 55000 0 0|null
--no-thermlmt|Missing Limit 2 45000 0 0 0|null
--unopenable-thermlmt|Unopenable Limit 6 45000 0 0 0|null
--thermlmt=$limit,-7|Negative Limit 0 45000 -7 0 0|null
--thermlmt=1,2,3|NoNumber Limit 0 45000 0 0 0|null
--no-sensor --no-thermlmt|Missing Sensor 2 0 0 0 0|null
TABLE
# An entry that is a directory, and one of mode 000 read without the
# capabilities that override file modes (a refusal that root meets too),
# made on the device before Mono starts.
refused="setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search --"
while IFS='|' read -r prepare reading; do
  prepare=${prepare//SENSOR/$KESP_SENSOR_PATH}
  prepare=${prepare//LIMIT/$KESP_LIMIT_PATH}
  simulate_host --share "$shared" -- /bin/sh -c "$prepare env LD_LIBRARY_PATH=\"\$0\" mono \"\$1\" read" \
    "$work/libs" "$work/player/KespCheck.exe"
  expect "Read() after '$prepare' is $reading" "${out#*/}" "null/$reading"
done <<TABLE
rm SENSOR && mkdir SENSOR && exec|Unreadable Sensor 21 0 55000 0 0
rm LIMIT && mkdir LIMIT && exec|Unreadable Limit 21 45000 0 0 0
chmod 000 SENSOR && exec $refused|Refused Sensor 13 0 55000 0 0
chmod 000 LIMIT && exec $refused|Refused Limit 13 45000 0 0 0
TABLE

# Without either library, or with an older libkesp_read.so, no exception:
# every call answers "not loaded", the score too, on every call, and
# LoadError says why; a watcher reports the first reading, NotLoaded, alone.
mkdir -p "$work/score-only" "$work/read-only"
cp "$libkesp" "$work/score-only/"
cp "$libkesp_read" "$work/read-only/"
while IFS='|' read -r libs what error; do
  player "$work/$libs" -- not-loaded
  expect "$what: 0, null, NotLoaded, quietly, every call" "$out/$err/$status" \
    "$(printf "0/null/NotLoaded None 0 0 0 0 0/NotLoaded/System.$error/False/First,None,NotLoaded\n%.0s" 1 2)//0"
done <<TABLE
none|without the libraries|DllNotFoundException
score-only|without libkesp_read.so|DllNotFoundException
read-only|without libkesp.so|DllNotFoundException
old|with an older libkesp_read.so|EntryPointNotFoundException
TABLE
# A later libkesp_read.so, whose trend says a status this package does not
# know (99) with a rate and seconds left: Noisy, the rate kept, no seconds.
mkdir -p "$work/later"
cp "$libkesp" "$work/later/"
cat >"$work/later/read.c" <<'EOC'
#include <string.h>
#include "kesp_read.h"
int32_t kesp_read(struct kesp_reading* reading, size_t size) {
  memset(reading, 0, size);
  reading->size = sizeof *reading;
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
int32_t kesp_watch_init(struct kesp_watch* watch, size_t size, int64_t rise_dwell_ns) {
  (void)rise_dwell_ns;
  memset(watch, 0, size);
  return KESP_WATCH_NONE;
}
int32_t kesp_watch_add(struct kesp_watch* watch, const struct kesp_reading* reading) {
  (void)watch, (void)reading;
  return KESP_WATCH_NONE;
}
int32_t kesp_trend_add_reading(struct kesp_trend* trend, const struct kesp_reading* reading) {
  return kesp_trend_add(trend, reading->temperature, reading->limit, reading->time_ns);
}
int32_t kesp_sources_init(struct kesp_sources* sources, size_t size, int32_t flags,
                          const char* zone_type, int32_t zone_limit) {
  (void)flags, (void)zone_type, (void)zone_limit;
  memset(sources, 0, size);
  return 0;
}
int32_t kesp_sources_read(struct kesp_sources* sources, struct kesp_reading* reading, size_t size) {
  (void)sources;
  return kesp_read(reading, size);
}
void kesp_sources_close(struct kesp_sources* sources) { (void)sources; }
int32_t kesp_available(void) { return KESP_SOURCE_DRIVER; }
EOC
clang -shared -fPIC -I"$sources/lib/include" -o "$work/later/libkesp_read.so" "$work/later/read.c"
player "$work/libs" -- trend-add
expect "a trend of three samples, the library's" "$out/$err/$status" "TooFew 0 inf//0"
player "$work/later" -- trend-add
expect "with a later library's trend status: Noisy, its rate, no seconds left" "$out/$err/$status" \
  "Noisy 125 inf//0"

# ---- The Editor build: replays on a clock stepped by hand --------------------

editor() { out=$(mono "$work/editor/KespCheck.exe" "$@" 2>&1) && status=0 || status=$?; }

# Each reading must be the row in force at the position its own time stamp
# gives (time since the start times the speed), the rows in order, each
# one met, the last holding after the end.
check_replay() {  # check_replay WHAT CSV
  python3 -B -c '
import csv, sys
from kesp_tools.recording import LIMIT_COLUMN, TEMPERATURE_COLUMN, TIME_COLUMN, UNOPENABLE_FIELD
rows = list(csv.DictReader(open(sys.argv[1])))
lines = sys.stdin.read().splitlines()
assert lines[0] == "before: NotLoaded None 0 0 0 0 0", lines[0]
assert lines[-1] == "after: NotLoaded None 0 0 0 0 0", lines[-1]
seen = []
for line in lines[1:-1]:
    position, status, entry, error, temperature, limit, headroom, score = line.split()
    times = [float(row[TIME_COLUMN]) * 1e6 for row in rows]
    index = max([i for i, t in enumerate(times) if t <= int(position)] or [0])
    row = rows[index]
    # Empty: missing (ENOENT); "unopenable" (ENXIO); else a reading.
    kinds = {"": ("Missing", "2"), UNOPENABLE_FIELD: ("Unopenable", "6")}
    sensor, limit_entry = row[TEMPERATURE_COLUMN], row[LIMIT_COLUMN]
    values = (sensor if sensor not in kinds else "0", limit_entry if limit_entry not in kinds else "0")
    if sensor in kinds:
        want = (kinds[sensor][0], "Sensor", kinds[sensor][1]) + values
    elif limit_entry in kinds:
        want = (kinds[limit_entry][0], "Limit", kinds[limit_entry][1]) + values
    else:
        want = ("Reading", "None", "0") + values
    assert (status, entry, error, temperature, limit) == want, (line, row)
    if not seen or seen[-1] != index:
        seen.append(index)
assert seen == list(range(len(rows))), seen
print(f"{len(lines) - 2} readings")
' "$2" <<<"$out"
}
for case in "heat-soak 20" "sensor-loss 7.5" "throttle-recover 1"; do
  read -r name speed <<<"$case"
  editor replay "$name" "$speed"
  expect "the Editor replays $name at speed $speed: the rows in order, on time" \
    "$(check_replay "$name" "$sources/scenarios/$name.csv" 2>&1 | tail -1 | sed 's/^[0-9]* readings$/ok/')/$status" "ok/0"
done

# The replay's scores are the C call's: a recording that steps through
# every edge of the bands, replayed, against kesp-probe on a device holding
# each row.
python3 - "$sources/lib/core/include/kesp_core/score_bands.h" >"$work/edges.csv" <<'EOC'
import re, sys
rows = [tuple(map(int, m.groups())) for m in
        (re.match(r"^ *\{(-?[0-9]+), (-?[0-9]+), (-?[0-9]+)\},", l) for l in open(sys.argv[1])) if m]
print("time_ms,temperature,limit")
limit = 100000
edges = sorted({h for _, low, high in rows for h in (low, high)
                if -limit <= h <= limit})
for i, h in enumerate(edges):
    print(f"{i * 1000},{limit - h},{limit}")
EOC
editor replay "$work/edges.csv" 1
replayed=$(awk '$1 ~ /^[0-9]+$/ { print $5, $6, $8 }' <<<"$out" | uniq)
c_scores=""
while IFS=, read -r _ temperature limit_reading; do
  simulate --share "$shared" --sensor "$temperature"$'\n' --thermlmt "$limit,$limit_reading"$'\n' -- "$probe"
  c_scores+="$temperature $limit_reading $out"$'\n'
done < <(tail -n +2 "$work/edges.csv")
expect "the replayed score at every edge of the bands is the C call's" "$replayed" "${c_scores%$'\n'}"

# A recording's own score is ignored, as docs/recording-format.md has every
# replay do: the Editor's score is kesp-simulate's, for every row of every
# shipped scenario, each given a score column that holds -2 throughout, and
# each row replayed by kesp-simulate on its own.
for scenario in "$sources"/scenarios/*.csv; do
  name=$(basename "$scenario" .csv)
  mkdir -p "$work/rows-$name"
  python3 - "$scenario" "$work/rows-$name" <<'EOP'
import sys
from pathlib import Path
lines = Path(sys.argv[1]).read_text().splitlines()
header = lines[0].split(",")
assert header[0] == "time_ms" and "score" not in header, header
scored = [",".join([header[0], "score"] + header[1:])]
for i, line in enumerate(lines[1:]):
    time, rest = line.split(",", 1)
    scored.append(f"{time},-2,{rest}")
    # The row alone, from the start.
    Path(sys.argv[2], f"{i:04}.csv").write_text(f"{lines[0]}\n0,{rest}\n")
Path(sys.argv[2], "scored.csv").write_text("\n".join(scored) + "\n")
EOP
  editor rows "$work/rows-$name/scored.csv"
  editor_scores="$out/$status"
  simulated=""
  for row in "$work/rows-$name"/[0-9]*.csv; do
    simulate --share "$shared" --replay "$row" -- "$probe"
    simulated+="$out"$'\n'
  done
  expect "the Editor replay's score is kesp-simulate's on each of the $(wc -l <<<"${simulated%$'\n'}") rows of $name, the recorded one ignored" \
    "$editor_scores" "${simulated%$'\n'}/0"
done
# The probe's CSV with its status column: the status says why an entry
# without a reading has none, with the errno the library gives for it; an
# empty status leaves the entry missing; a word the format lacks is refused.
printf '%s\n' time_ms,score,status,temperature,limit 0,5,reading,45000,55000 1000,0,refused,,55000 \
  2000,0,no_number,45000, 3000,0,unreadable,, 4000,0,,,55000 >"$work/status.csv"
editor replay "$work/status.csv" 1
expect "the CSV's status column replayed" \
  "$(awk '$1 ~ /^[0-9]+$/ { print $2, $3, $4, $5, $6, $8 }' <<<"$out" | uniq)/$status" \
  "$(printf '%s\n' 'Reading None 0 45000 55000 5' 'Refused Sensor 13 0 55000 0' 'NoNumber Limit 0 45000 0 0' \
    'Unreadable Sensor 21 0 0 0' 'Missing Sensor 2 0 55000 0')/0"
printf '%s\n' time_ms,status,temperature,limit 0,hot,45000,55000 >"$work/bad-status.csv"
editor replay "$work/bad-status.csv" 1
expect "a status word the format lacks is refused, naming the line" \
  "$([[ $out == *"bad-status.csv:2: a status that is none of reading, missing"*"'hot'"* ]] && echo refused)/$status" \
  "refused/3"
# The probe's trace, cut off within its last sample; the status beside its
# second score.
cat >"$work/trace.json" <<'EOJ'
[{"ph":"M","name":"process_name","pid":1,"args":{"name":"kesp-probe"}},
{"ph":"C","name":"kesp","ts":0,"pid":1,"args":{"score":5}},
{"ph":"C","name":"CPU","ts":0,"pid":1,"args":{"temperature":45000}},
{"ph":"C","name":"thermal","ts":0,"pid":1,"args":{"limit":55000}},
{"ph":"C","name":"kesp","ts":1000000,"pid":1,"args":{"score":0,"status":2}},
{"ph":"C","name":"thermal","ts":1000000,"pid":1,"args":{"limit":55000}},
{"ph":"C","name":"kesp","ts":2000000,"pid":1,"args":{"score":-2}},
{"ph":"C","name":"CPU","ts":2000000,"pid":1,"args":{"temp
EOJ
editor replay "$work/trace.json" 1
expect "the probe's trace replays, a status where it has one, its cut-off sample dropped" \
  "$(awk '$1 ~ /^[0-9]+$/ { print $2, $3, $4, $5, $6, $8 }' <<<"$out" | uniq)/$status" \
  $'Reading None 0 45000 55000 5\nRefused Sensor 13 0 55000 0/0'

# The sample's governor: on the samples' one policy, at the times and to
# the rates of the governor of docs/reading.md fed the scenario read every
# 100 ms; on the replay's clock, read at an interval of that clock as its
# behaviour reads, so that at 10 times the speed it changes at the
# scenario's times it changes at at speed 1, within one reading (100 ms of
# the scenario).
for name in heat-soak throttle-recover limit-drop; do
  python3 "$sources/tests/tools/app/governor_readings.py" "$sources/scenarios/$name.csv" "$sources" \
    >"$work/$name.readings"
  docs=$("$governor_feed" docs <"$work/$name.readings")
  editor governor "$name" 1
  at_one=$out
  expect "the sample's governor on $name changes as the docs' does: $docs" \
    "$(sed -E 's/ \([^)]*\)//g' <<<"$out")/$status" "$docs/0"
  editor governor "$name" 10
  expect "the sample's governor on $name at speed 10 changes as at speed 1, within a reading" \
    "$(python3 -c '
import re, sys
def changes(text):
    return [(int(rate), int(at or 0)) for rate, at in re.findall(r"(\d+)(?: at (\d+)ms \([^)]*\))?(?:; |$)", text.strip())]
one, ten = changes(sys.argv[1]), changes(sys.argv[2])
same = len(one) == len(ten) and all(a[0] == b[0] and abs(a[1] - b[1]) <= 100 for a, b in zip(one, ten))
print("same" if same else f"at speed 1: {one}; at speed 10: {ten}")' "$at_one" "$out")/$status" "same/0"
  echo "      $at_one"
done

# The reader of recordings on the formats' conformance vectors, which the
# replay's reader and the Python scripts' pass too.
editor vectors "$sources/tests/tools/recording/reader_vectors.txt"
expect "the Editor's reader passes the recording formats' conformance vectors" \
  "$(tail -1 <<<"$out" | sed -E 's/^[0-9]+ cases, //')/$status" "0 differ/0"
[ "$status" -eq 0 ] || echo "$out" | head -40

# The trend: the library's own on the player, the port in the Editor, both
# against the C implementation's test vectors.
# (copied where the simulated device sees it)
vectors=$work/trend_vectors.csv
cp "$sources/tests/unit/trend/trend_vectors.csv" "$vectors"
editor trend "$vectors"
expect "the Editor's trend port matches the C implementation's vectors" \
  "$(tail -1 <<<"$out" | sed -E 's/^[0-9]+ samples, //')/$status" "0 differ/0"
player "$work/libs" -- trend "$vectors"
expect "the player's trend (the library's) matches them too" \
  "$(tail -1 <<<"$out" | sed -E 's/^[0-9]+ samples, //')/$status" "0 differ/0"

# The watcher likewise: the port in the Editor and the library's through
# P/Invoke on the player, against the C watcher's vectors, every line's
# event, reported status and score (statuses a binding does not know among
# them), one watcher reset between the traces.
watch_vectors=$work/watch_vectors.csv
cp "$sources/tests/unit/watch/watch_vectors.csv" "$watch_vectors"
lines=$(grep -c '^[a-z]' "$watch_vectors")
editor watch "$watch_vectors"
expect "the Editor's watcher port matches the C watcher's vectors, all $((lines - 1)) lines" \
  "$(tail -1 <<<"$out" | sed -E 's/ [0-9]+ reports,//')/$status" "$((lines - 1)) lines, 0 differ/0"
player "$work/libs" -- watch "$watch_vectors"
expect "the player's watcher (the library's) matches them too" \
  "$(tail -1 <<<"$out" | sed -E 's/ [0-9]+ reports,//')/$status" "$((lines - 1)) lines, 0 differ/0"

# The platform's mapping: the Editor's port against the vectors the C code
# writes from the core's own functions.
platform_vectors=$work/platform_vectors.csv
cp "$sources/tests/unit/platform/platform_vectors.csv" "$platform_vectors"
lines=$(grep -c '^[a-z]' "$platform_vectors")
editor platform "$platform_vectors"
expect "the Editor's platform mapping matches the C code's vectors, all $((lines - 1)) lines" \
  "$(tail -1 <<<"$out")/$status" "$((lines - 1)) lines, 0 differ/0"

# A KespSources read after Dispose() gives Invalid, and a second Dispose()
# is harmless: the native state is freed once.
player "$work/libs" -- sources-dispose
expect "the player's KespSources: a reading, then Invalid once disposed of" "$out/$err/$status" \
  "Reading Invalid//0"

# The sources on the player, KespSources through P/Invoke, on every row of
# the C table of devices (tests/abi/sources), the stand-in libandroid.so of
# each row's API level on the library path before the package's libraries.
if LD_LIBRARY_PATH="$work/libs" "$sources/tests/abi/sources/sources_test.sh" --binding unity \
  --share "$shared" -- mono "$work/player/KespCheck.exe" sources; then
  echo "ok    the player's sources give the C table's rows"
else
  echo "FAIL  the player's sources give the C table's rows"
  failures=$((failures + 1))
fi
# The scan of an entry's text: the Editor's port on every row of the
# library's table of entry texts, against the vectors the C code writes
# from the core's scan (the status, the value and the score beside the
# partner entry).
entry_texts=$sources/tests/unit/core/entry_text_vectors.csv
editor entry-texts "$entry_texts"
expect "the Editor's scan matches the core's on every entry text, all $(grep -c '^[a-z]' "$entry_texts" | awk '{ print $1 - 1 }') rows" \
  "$(tail -1 <<<"$out")/$status" "$(grep -c '^[a-z]' "$entry_texts" | awk '{ print $1 - 1 }') lines, 0 differ/0"
[ "$status" -eq 0 ] || echo "$out" | head -20

# The order of the sources in the Editor (IsAvailable, AvailableSource and
# KespSources' reading on a replay's row), against the vectors the C code
# writes from the core on a fake platform.
available_vectors=$sources/tests/unit/sources/available_vectors.csv
editor available-vectors "$available_vectors"
lines=$(($(grep -cv '^#' "$available_vectors") - 1))
expect "the Editor's order of the sources matches the C code's vectors, all $lines lines" \
  "$(tail -1 <<<"$out")/$status" "$lines lines, 0 differ/0"
[ "$status" -eq 0 ] || echo "$out" | head -20

# One "available": the table of devices (tests/abi/sources/available_test.sh)
# through the player's IsAvailable (kesp_available() over P/Invoke) on the
# simulated device, and through the Editor's on each row's recording.
# (The libraries on the library path before the device's stand-in
# libandroid.so, which kesp-simulate puts before it.)
for build in player editor; do
  binding=unity
  [ "$build" = player ] || binding=unity-editor
  if LD_LIBRARY_PATH="$work/libs" "$sources/tests/abi/sources/available_test.sh" --binding "$binding" \
    --share "$shared" -- mono "$work/$build/KespCheck.exe" available; then
    echo "ok    the table of \"available\" through $binding"
  else
    echo "FAIL  the table of \"available\" through $binding"
    failures=$((failures + 1))
  fi
done

# ---- The component and the replay window, without code of the user's --------

# The component on a replay, frame after frame on a stepped clock: its
# Changed raises the events the C watcher gives for the readings its
# watcher took, and those are the rules' (the recording and the events of
# engines.watchers_agree, at speed 1: a score of 9, a drop to 2, a rise to
# 9 past the dwell, a drop to 5, a blip up shorter than the dwell, the
# sensor missing, a reading again).
cp "$here/watch_replay.csv" "$work/component.csv"
set +e
component=$(mono "$work/build-check/EditorCheck.exe" component "$work/component.csv" 200 3000 \
  "$work/component-readings.txt" 2>&1)
component_status=$?
set -e
clang -std=c99 -Wall -Wextra -Werror -I"$sources/lib/include" -o "$work/watch_readings" \
  "$here/unity/watch_readings.c" -L"$(dirname "$libkesp_read")" -lkesp_read -Wl,-rpath,"$(dirname "$libkesp_read")"
expect "the component raises, frame by frame, the events the C watcher gives on its readings" \
  "$component/$component_status" "$("$work/watch_readings" 3000000000 <"$work/component-readings.txt")/0"
expect "and those are the rules' events on the replay" "$component" $'1 0 9\n3 0 2\n4 0 9\n3 0 5\n2 1 0\n2 0 7'
expect "a component disabled drops its watcher and reports nothing; enabled again, it starts afresh" \
  "$(mono "$work/build-check/EditorCheck.exe" disable 2>&1)" "1 0 1 dropped"
expect "the Editor's menu opens the replay window, which draws" \
  "$(mono "$work/build-check/EditorCheck.exe" menu 2>&1)" $'Window/kesp/Replay\ndrawn KespReplayWindow'
expect "the replay window starts a scenario at its speed, stops it, refuses a speed of 0 and a missing file, plays a file" \
  "$(mono "$work/build-check/EditorCheck.exe" control "$work/component.csv" 2>&1)" \
  "heat-soak at 10: started heat-soak.csv
speed 10
stopped: refused -
speed 0: refused - (1 line)
a missing file: refused - (1 line)
the file, looping: started $work/component.csv
$(find "$sources/scenarios" -name '*.csv' -printf '%f\n' | sed 's|\.csv$||' | LC_ALL=C sort | paste -sd,),Recording file..."
finish
