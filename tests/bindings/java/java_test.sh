#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# dev.kesp.Kesp on this machine's JVM, the JVM itself running on the simulated device
# thermal driver, checked against kesp-probe (the C call) on the same
# simulated device. Usage: java_test.sh JAVA JAR CLASSES_JAR CHECK_JAR
# LIBRARY_PATH PROBE SHARED_DIR
set -euo pipefail
source "$(dirname "$0")/../../support/common.sh"
java=$1 jar=$2 javap=$3 classes=$4 check=$5 library_path=$6 probe=$7 shared=$8
no_such_file="Failed to open Tj path:: No such file or directory"
no_such_device="Failed to open Tj path:: No such device or address"
# No hsperfdata file in the device's /tmp.
jvm=("$java" -XX:-UsePerfData -Djava.library.path="$library_path")
app=("${jvm[@]}" -cp "$classes:$check" KespCheck)

# What Android's D8 takes: Java 8 bytecode, and only the class itself.
work=$(mktemp -d "${TMPDIR:-/tmp}/kesp-java-XXXXXX")
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$jar" xf "$classes")
expect "classes.jar holds the classes of dev.kesp alone, and no annotation class" \
  "$(cd "$work" && find . -name '*.class' | sort | tr '\n' ' ')" \
  "$(printf './dev/kesp/%s.class ' Kesp KespEntry KespHeader KespReading KespSource 'KespSources$1' KespSources KespStatus 'KespTrace$Status' \
    KespTrace KespTrend KespTrendStatus 'KespWatcher$Listener' 'KespWatcher$Report' KespWatcher MutableKespReading PlatformHeadroom 'Readings$1' Readings \
    'WatchThread$Batch' 'WatchThread$Taken' 'WatchThread$Tick' WatchThread)"
expect "compiled for Java 8 (class file version 52)" \
  "$(od -An -tu1 -j6 -N2 "$work/dev/kesp/Kesp.class" | tr -s ' ')" " 0 52"
# No static initializer, which an Error thrown through it (a first call
# deep in a stack) would leave failed for the rest of the process; the
# methods say to Kotlin which may give null and which never do, by
# annotations of class retention that need not be on an app's class path.
listing=$("$javap" -v -p -cp "$classes" dev.kesp.Kesp)
expect "dev.kesp.Kesp has no static initializer" "$(grep -c 'static {}' <<<"$listing" || true)" "0"
# annotated NAME: the public methods of Kesp annotated androidx.annotation.NAME.
annotated() {
  awk -v name="androidx.annotation.$1" '/^  public static .*\(.*\);$/ { method = $0; sub(/\(.*/, "", method); sub(/.* /, "", method) }
    /RuntimeInvisibleAnnotations:/ { invisible = 1 }
    invisible && index($0, name) { print method; invisible = 0 }
    /^$/ { invisible = 0 }' <<<"$listing" | tr '\n' ' '
}
# (sources() counts under both: it returns non-null and takes a nullable Context)
expect "scoreOrNull(), loadError() and sources()' Context are annotated nullable, invisibly at run time" \
  "$(annotated Nullable)" "scoreOrNull sources sources loadError "
expect "availableSource(), sources(), read(), trend(), watch() and trace() are annotated non-null, invisibly at run time" \
  "$(annotated NonNull)" "availableSource sources sources read read trend watch watch trace "

# score() is the C call's result, diagnostics included, and scoreOrNull()
# the same call with null for "no reading", writing the same diagnostics:
# each row gives a device, what the call returns, writes to standard error
# (\n between lines) and the exit status, and what scoreOrNull() returns.
while IFS='|' read -r options expected or_null; do
  device_options "$options"
  expected=${expected//\\n/$'\n'}
  simulate --share "$shared" "${device[@]}" -- "${app[@]}" score
  java_result="$out/$err/$status" java_err=$err
  simulate --share "$shared" "${device[@]}" -- "$probe"
  expect "score() on '$options' is the C call's" "$java_result" "$out/$err/$status"
  expect "score() on '$options' is $expected" "$java_result" "$expected"
  simulate --share "$shared" "${device[@]}" -- "${app[@]}" or-null
  expect "scoreOrNull() on '$options' is $or_null, with score()'s diagnostics" \
    "$out/$err/$status" "$or_null/$java_err/0"
done <<TABLE
--sensor=37000|9//0|9
--sensor=45000|5//0|5
--sensor=52999|1//0|1
--sensor=55003|0//0|0
--sensor=55004|-1//0|-1
--sensor=57004|-2//0|-2
--sensor=-5|0//0|null
--sensor=hot|0//0|null
--no-sensor|0/$no_such_file/0|null
--no-sensor --no-thermlmt|0/$no_such_file\n$no_such_file/0|null
--unopenable-thermlmt|0/$no_such_device/0|null
TABLE

# isAvailable(): both entries open for reading, whatever they hold; it
# writes nothing and 1000 more calls leave no descriptor open.
while IFS='|' read -r options expected; do
  device_options "$options"
  simulate --share "$shared" "${device[@]}" -- "${app[@]}" available 1000
  expect "isAvailable() on '$options' is $expected, quietly" "$out/$err/$status" "$expected 0//0"
done <<TABLE
|true
--sensor=55000|true
--no-sensor|false
--no-thermlmt|false
--unopenable-sensor|false
--unopenable-thermlmt|false
TABLE

simulate --share "$shared" --sensor $'49000\n' -- "${app[@]}" threads 32 1000
expect "32 Java threads calling at once all get the score" "$out/$err/$status" "32000 [3]//0"

# Without the native library (an ABI the app does not ship, a library left
# out of the APK) every method answers "no reading", on every call, and
# throws nothing; loadError() says why. With it, loadError() is null.
no_natives_dir=$(mktemp -d "$shared/kesp-no-natives-XXXXXX")
simulate --share "$shared" --sensor $'45000\n' -- "$java" -XX:-UsePerfData \
  -Djava.library.path="$no_natives_dir" -cp "$classes:$check" KespCheck every 3
rmdir "$no_natives_dir"
no_natives="0 false null java.lang.UnsatisfiedLinkError"
expect "without the native library: 0, false, null and the load error, quietly, every call" \
  "$out/$err/$status" "$no_natives"$'\n'"$no_natives"$'\n'"$no_natives//0"
simulate --share "$shared" --sensor $'45000\n' -- "${app[@]}" every 2
expect "with it: the score, true, the score and no load error" "$out/$err/$status" $'5 true 5 null\n5 true 5 null//0'

# An app watching the score on a replay at --speed 10 sees each change in
# turn, on schedule: 500 ms apart, give or take what a loaded machine delays
# a thread by. The first change comes 4 s in, after the JVM has started.
cat >"$work/replay.csv" <<'CSV'
time_ms,temperature,limit
0,45000,85000
40000,75000,85000
45000,85000,85000
50000,90000,85000
CSV
simulate --replay "$work/replay.csv" --speed 10 --share "$shared" -- \
  "${app[@]}" follow -2 20000
IFS=/ read -r scores gaps <<<"$out"
expect "a JVM app on a replay sees the scores change in turn" "$scores/$err/$status" "9 5 0 -2//0"
expect "... 500 ms apart (within 150 ms): $gaps" \
  "$(awk '{ for (i = 1; i <= NF; ++i) if ($i < 350 || $i > 650) bad = 1 } END { print NF, bad + 0 }' <<<"$gaps")" \
  "2 0"

# Loading keeps what loading can throw, a LinkageError or a
# SecurityException, for good; any other Throwable on the way (an Error of
# the VM) is not kept, and the next call loads again. Through a class loader
# whose load step throws once: each row gives what it throws, the first
# method called, and that call's answer; then every method twice, and how
# many times loading ran.
loaded="5 true 5 null"
while IFS='|' read -r throwable first answer later steps; do
  simulate --share "$shared" --sensor $'45000\n' -- "${jvm[@]}" -cp "$check" LoadStep "$classes" \
    "java.lang.$throwable" "$first"
  expect "a load step throwing $throwable: $first gives $answer, later calls '$later', quietly" \
    "$out/$err/$status" "$answer"$'\n'"$later"$'\n'"$later"$'\n'"load steps: $steps//0"
done <<TABLE
StackOverflowError|score|0|$loaded|2
OutOfMemoryError|or-null|null|$loaded|2
InternalError|available|false|$loaded|2
IllegalStateException|load-error|java.lang.IllegalStateException|$loaded|2
SecurityException|score|0|0 false null java.lang.SecurityException|1
UnsatisfiedLinkError|available|false|0 false null java.lang.UnsatisfiedLinkError|1
TABLE

# The same for real: the first call made while a StackOverflowError unwinds,
# from every frame near the deepest in turn until one gives the score. Which
# frames throw, and where in the loading the overflow strikes, varies from
# run to run; that the library is then loaded, and no later call throws,
# does not.
simulate --share "$shared" --sensor $'45000\n' -- "${jvm[@]}" -Xss512k -cp "$classes:$check" KespCheck deep
echo "      ($err)"
expect "a first call deep in an overflowing stack: the score, then every method as usual" \
  "$out/$status" "5"$'\n'"$loaded"$'\n'"$loaded"$'\n'"$loaded/0"

# Without the class (renamed by a shrinker, say) the natives cannot be
# registered, and the library refuses to load rather than fail later.
simulate --share "$shared" -- "${jvm[@]}" -cp "$check" LoadAlone
expect "libkesp_jni.so without dev.kesp.Kesp fails to load" "$out/$status" "java.lang.NoClassDefFoundError/0"
finish
