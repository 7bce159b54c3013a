#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Apps that shrink their code, as an Android release build does: each
# consumer of one method of dev.kesp.Kesp is shrunk with ProGuard together
# with classes.jar, with the AAR's consumer rules alone, with Android's
# default rule for native methods alone, and with both, as an app has them;
# the shrunk program runs on this machine's JVM on the simulated device. An
# app that never uses the class must lose it.
# Usage: shrink_test.sh JAVA JAVAP PROGUARD CLASSES_JAR CONSUMERS_JAR AAR_RULES
#          LIBRARY_PATH PROBE SHARED_DIR PLATFORM_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../../support/common.sh"
java=$1 javap=$2 proguard=$3 classes=$4 consumers=$5 aar_rules=$6 library_path=$7 probe=$8 shared=$9
platform_dir=${10}
if [ ! -x "$proguard" ]; then
  echo "no ProGuard ($proguard): scripts/install-deps installs proguard-cli"
  exit 77
fi
work=$(mktemp -d "$shared/kesp-shrink-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/no-natives"

# shrink CONSUMER RULES OUT: ProGuard 6.2.2 reads class files up to Java 13,
# so it is given no JDK to read; what it cannot resolve it is told to pass.
shrink() {
  local rule_args=()
  case $2 in
    aar) rule_args=(-include "$aar_rules") ;;
    default) rule_args=(-include "$here/native_methods.pro") ;;
    both) rule_args=(-include "$aar_rules" -include "$here/native_methods.pro") ;;
  esac
  "$proguard" -injars "$consumers" -injars "$classes" -outjars "$3" -printmapping "$3.map" \
    -keep "public final class $1 { public static void main(java.lang.String[]); }" \
    "${rule_args[@]}" -dontwarn -ignorewarnings -dontnote >"$work/proguard.log" 2>&1 ||
    { cat "$work/proguard.log"; return 1; }
}

# The natives left in the shrunk class, by name; "no class" without it.
natives_of() {
  local listing
  listing=$("$javap" -p -cp "$1" dev.kesp.Kesp 2>/dev/null) || { echo "no class"; return; }
  sed -n 's/.* native [^ ]* \([A-Za-z]*\)(.*/\1/p' <<<"$listing" | sort | tr '\n' ' '
}

# The classes of dev.kesp that the shrunk program keeps, by their names
# before shrinking, but for Kesp and its library holder: "none" when no other.
kept_classes_of() {
  local kept
  kept=$(sed -n 's/^dev\.kesp\.\([A-Za-z$]*\) -> .*/\1/p' "$1.map" |
    grep -vx -e 'Kesp' -e 'Kesp\$Library' | sort | tr '\n' ' ')
  echo "${kept:-none }"
}

all_natives=$(natives_of "$classes")
simulate --share "$shared" --sensor $'45000\n' -- "$probe"
c_call="$out/$err/$status"

# Each row: the consumer, the rules, the natives the shrunk class keeps
# ("all": every one of the class, a list: joined by commas), the other
# classes of dev.kesp it keeps ("-": unchecked), what it prints on a device
# with a reading, and what it prints there without the native library
# (spaces as +).
while read -r consumer rules natives classes_kept expected without; do
  [ "$natives" = all ] && natives=$all_natives || natives="${natives//,/ } "
  expected=${expected//+/ } without=${without//+/ }
  [ "$expected" = c-call ] && expected=$c_call
  shrunk="$work/$consumer-$rules.jar"
  shrink "$consumer" "$rules" "$shrunk"
  expect "$consumer shrunk with the $rules rules keeps the natives $natives" \
    "$(natives_of "$shrunk")" "$natives"
  if [ "$classes_kept" != - ]; then
    expect "$consumer shrunk with the $rules rules keeps the classes $classes_kept" \
      "$(kept_classes_of "$shrunk")" "${classes_kept//,/ } "
  fi
  simulate --share "$shared" --sensor $'45000\n' -- \
    "$java" -XX:-UsePerfData -Djava.library.path="$library_path" -cp "$shrunk" "$consumer"
  expect "$consumer shrunk with the $rules rules prints the C call's result" \
    "$out/$err/$status" "$expected"
  simulate --share "$shared" --sensor $'45000\n' -- \
    "$java" -XX:-UsePerfData -Djava.library.path="$work/no-natives" -cp "$shrunk" "$consumer"
  expect "$consumer shrunk with the $rules rules, without the native library, prints $without" \
    "$out/$err/$status" "$without"
done <<TABLE
ScoreOnly aar nativeScore none c-call 0//0
ScoreOnly default nativeScore none c-call 0//0
ScoreOnly both nativeScore none c-call 0//0
AvailableOnly aar nativeAvailable none true//0 false//0
AvailableOnly default nativeAvailable none true//0 false//0
AvailableOnly both nativeAvailable none true//0 false//0
ReadOnly aar nativeRead KespEntry,KespReading,KespStatus true+5//0 false+0//0
ReadOnly both nativeRead KespEntry,KespReading,KespStatus true+5//0 false+0//0
TrendOnly aar nativeRead,nativeTrendAdd,nativeTrendInit,nativeTrendWords KespStatus,KespTrend,KespTrendStatus,MutableKespReading true+5//0 false+0//0
TrendOnly both nativeRead,nativeTrendAdd,nativeTrendInit,nativeTrendWords KespStatus,KespTrend,KespTrendStatus,MutableKespReading true+5//0 false+0//0
WatchOnly aar nativeRead,nativeWatchInit,nativeWatchTick,nativeWatchWords - reading//0 no+reading//0
WatchOnly both nativeRead,nativeWatchInit,nativeWatchTick,nativeWatchWords - reading//0 no+reading//0
TABLE

# An app that watches the sources given a Context, on a device of API 30
# without the driver: the natives it calls, and the hook's Java method kept
# by name, so that PowerManager's headroom reaches the reading.
for rules in aar both; do
  shrunk="$work/SourcesOnly-$rules.jar"
  shrink SourcesOnly "$rules" "$shrunk"
  expect "SourcesOnly shrunk with the $rules rules keeps the natives it calls" \
    "$(natives_of "$shrunk")" "nativeRead nativeSourcesClose nativeSourcesOpen nativeSourcesRead nativeWatchInit nativeWatchTick nativeWatchWords "
  for natives in "$library_path" "$work/no-natives"; do
    simulate --share "$shared" --no-sensor --no-thermlmt --platform-api 30 --platform-headroom 0.8 -- \
      "$java" -XX:-UsePerfData -Djava.library.path="$natives" -Dkesp.platform.dir="$platform_dir" \
      -cp "$shrunk" SourcesOnly
    [ "$natives" = "$library_path" ] && expected=headroom || expected="not loaded"
    expect "SourcesOnly shrunk with the $rules rules, ${natives##*/}: $expected" "$out/$err/$status" "$expected//0"
  done
done

# An app that never calls kesp loses the class, with the AAR's rules alone
# and with Android's beside them.
for rules in aar both; do
  shrink NeverUsed "$rules" "$work/NeverUsed-$rules.jar"
  expect "an app that never uses the class, shrunk with the $rules rules, has no dev.kesp.Kesp" \
    "$(natives_of "$work/NeverUsed-$rules.jar")" "no class"
done

# An app without androidx.annotation: the AAR's rules alone let the shrinker
# pass the class's nullability annotations, which nothing needs at run time
# (only the JDK's own classes, which ProGuard is not given, are let pass).
"$proguard" -injars "$consumers" -injars "$classes" -outjars "$work/no-annotations.jar" \
  -keep "public final class ScoreOnly { public static void main(java.lang.String[]); }" \
  -include "$aar_rules" -dontwarn 'java.**' -dontnote >"$work/proguard.log" 2>&1 || true
expect "the AAR's rules alone shrink an app without androidx.annotation" \
  "$(grep -c 'androidx' "$work/proguard.log" || true)/$([ -s "$work/no-annotations.jar" ] && echo written)" "0/written"
finish
