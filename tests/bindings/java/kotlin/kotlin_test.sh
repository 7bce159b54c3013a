#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# dev.kesp from Kotlin, compiled by kotlinc against classes.jar alone (no
# annotation jar on the class path, as in an app without one): the nullable
# methods are nullable types, so unsafe uses do not compile; what is never
# null is a non-null type, so a needless `!!` is warned of and a null
# argument refused; and a safe use compiles and runs on the simulated device.
# Usage: kotlin_test.sh KOTLINC JAVA CLASSES_JAR LIBRARY_PATH SHARED_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/kotlin_setup.sh"

# The compiler's errors as FILE:LINE and the error's words, one a line.
set +e
"$kotlinc" -cp "$classes" "$here/Unsafe.kt" -d "$work/unsafe" >"$work/unsafe.log" 2>&1
status=$?
set -e
errors=$(sed -n 's|^.*/\(Unsafe\.kt:[0-9]*\):[0-9]*: error: .*nullable receiver.*|\1|p' "$work/unsafe.log" | sort -u | tr '\n' ' ')
expect "kotlinc refuses 'Kesp.scoreOrNull() + 1' and 'Kesp.loadError().message'" \
  "$status/$errors" "1/Unsafe.kt:7 Unsafe.kt:8 "
[ "$failures" -eq 0 ] || cat "$work/unsafe.log"

# compile FILE KIND PATTERN: kotlinc's exit status as $status, and as $lines
# the lines of FILE with a message of KIND (warning, error) matching PATTERN.
# The stub of Android's Context is given as a Java source, which kotlinc reads
# only to resolve Kesp.sources(Context), as an app's android.jar would.
context=$here/../android-stubs/android/content/Context.java
compile() {
  set +e
  "$kotlinc" -cp "$classes" "$here/$1" "$context" -d "$work/${1%.kt}" >"$work/$1.log" 2>&1
  status=$?
  set -e
  lines=$(sed -n "s#^.*/$1:\([0-9]*\):[0-9]*: $2: \($3\).*#\1#p" "$work/$1.log" | sort -un | tr '\n' ' ')
}
compile NonNullUse.kt warning 'unnecessary non-null assertion'
expect "kotlinc sees read(), trend(), watch(), sources() and theirs, the readings' and the trend's results and the listener's reading as non-null: a warning for each needless !!" \
  "$status/$lines" "0/$(seq -s ' ' 10 29) "
[ "$failures" -eq 0 ] || cat "$work/NonNullUse.kt.log"
compile NullPassed.kt error 'null can not be a value of a non-null type\|type mismatch: inferred type is KespReading? but KespReading was expected'
expect "kotlinc refuses a null for read()'s reading, add()'s and watch()'s executor and listener, sources()' zone type" \
  "$status/$lines" "1/9 10 11 12 13 14 15 16 "
[ "$failures" -eq 0 ] || cat "$work/NullPassed.kt.log"

"$kotlinc" -cp "$classes" "$here/Safe.kt" -include-runtime -d "$work/safe.jar" >"$work/safe.log" 2>&1 ||
  { cat "$work/safe.log"; echo "FAIL  the safe use does not compile"; exit 1; }
# run LIBRARY_PATH [kesp-simulate options]: the safe use on the simulated device.
run() {
  local natives=$1
  shift
  simulate --share "$shared" "$@" -- "$java" -XX:-UsePerfData -Djava.library.path="$natives" \
    -cp "$work/safe.jar:$classes" SafeKt
}
# A watcher in use { }, the plain standard library's, which takes a
# java.io.Closeable only (AutoCloseable's is in a library of its own); run
# without the native library, as the use itself needs none.
compile UseWatcher.kt error '.*'
expect "kotlinc compiles a watcher's use { } with the plain standard library" "$status/$lines" "0/"
[ "$failures" -eq 0 ] || cat "$work/UseWatcher.kt.log"
if [ "$status" -eq 0 ]; then
  set +e
  used=$("$java" -XX:-UsePerfData -cp "$work/UseWatcher:$classes:$(dirname "$(realpath "$kotlinc")")/../lib/kotlin-stdlib.jar" UseWatcherKt 2>&1)
  set -e
  expect "... and use { } closes it" "$used" $'false\ntrue'
fi

run "$library_path" --sensor $'45000\n'
expect "the safe use runs: the reading, the next score, no load error" "$out/$err/$status" "5 6 null//0"
run "$library_path" --no-sensor
expect "... with no reading: null and 1" "$out/$status" "null 1 null/0"
mkdir "$work/no-natives"
run "$work/no-natives" --sensor $'45000\n'
expect "... without the native library: null, 1 and the load error, quietly" \
  "$out/$err/$status" "null 1 java.lang.UnsatisfiedLinkError//0"
finish
