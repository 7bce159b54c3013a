#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# An app's own CI as a new user sets it up: the build installed, then an app
# outside the tree (thermal_app/) configured against the installed prefix
# alone, its thermal tests added with the package's kesp_add_simulated_test()
# and run by its ctest on the simulated device, with no directory shared by
# the app: kesp-simulate shares the program's and its libraries'.
# Usage: app_ci_test.sh BUILD_DIR CMAKE CTEST
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/common.sh"
build=$1 cmake=$2 ctest=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/kesp-app-ci-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" --strip >/dev/null
for file in bin/kesp-simulate lib/cmake/kesp/kespSimulatedTest.cmake \
  share/kesp/scenarios/{heat-soak,throttle-recover,limit-drop,sensor-loss}.csv \
  lib/kesp/test-platform/api-{23,28,29,30,31,35}/libandroid.so; do
  expect "installs $file" "$([ -f "$prefix/$file" ] && echo yes)" "yes"
done
expect "the app shares nothing by hand" \
  "$(grep -rlE -- '--share|SHARE' "$here/thermal_app" || true)" ""

configured=$("$cmake" -S "$here/thermal_app" -B "$work/app" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" 2>&1 &&
  "$cmake" --build "$work/app" 2>&1) ||
  { echo "$configured"; echo "FAIL  the app does not build against the installed package"; exit 1; }
expect "kesp::simulate is the installed kesp-simulate" \
  "$(grep -c "\"$prefix/bin/kesp-simulate\"" "$work/app/tests/CTestTestfile.cmake")" "6"
set +e
tested=$(cd "$work/app" && "$ctest" --output-on-failure 2>&1)
status=$?
set -e
expect "the app's thermal tests pass under its ctest" \
  "$status/$(grep -o '[0-9]* tests failed out of [0-9]*' <<<"$tested")" "0/0 tests failed out of 6"
[ "$status" -eq 0 ] || echo "$tested"

# app_tests DIR: an app of DIR configured, built and tested against the
# installed prefix; $tested is its ctest's output, $status its status.
app_tests() {
  local app=$work/${1##*/}
  set +e
  tested=$("$cmake" -S "$1" -B "$app" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" 2>&1 &&
    "$cmake" --build "$app" 2>&1 && cd "$app" && "$ctest" --output-on-failure 2>&1)
  status=$?
  set -e
}
# A gtest suite whose tests gtest_discover_tests() lists and runs on the
# simulated device, the test executable's emulator being kesp-simulate.
app_tests "$here/gtest_app"
expect "gtest_discover_tests lists two tests on the simulated device, and both pass" \
  "$status/$(grep -o '[0-9]* tests failed out of [0-9]*' <<<"$tested")" "0/0 tests failed out of 2"
[ "$status" -eq 0 ] || echo "$tested"
# A JVM test against the installed jar, with no directory shared by hand
# (where the build has the Java entry point).
if [ -f "$prefix/share/java/kesp.jar" ]; then
  expect "the JVM app shares nothing by hand" "$(grep -rlE -- '--share|SHARE' "$here/jvm_app" || true)" ""
  app_tests "$here/jvm_app"
  expect "the JVM app's tests pass on the simulated device (kesp::jar, kesp::jni, kesp_JAR)" \
    "$status/$(grep -o '[0-9]* tests failed out of [0-9]*' <<<"$tested")" "0/0 tests failed out of 2"
  [ "$status" -eq 0 ] || echo "$tested"
fi

# The function refuses what it cannot run, when the app is configured.
mkdir -p "$work/bad"
cat >"$work/bad/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(bad LANGUAGES NONE)
find_package(kesp CONFIG REQUIRED)
enable_testing()
kesp_add_simulated_test(NAME t COMMAND true SCENARIO no-such-scenario)
CMAKE
expect "an unknown scenario is refused, naming those there are" \
  "$("$cmake" -S "$work/bad" -B "$work/bad/build" -DCMAKE_PREFIX_PATH="$prefix" 2>&1 | tr -s ' \n' ' ' |
    grep -c 'no scenario no-such-scenario (there are: heat-soak, limit-drop, sensor-loss, throttle-recover)')" "1"
sed -i 's/SCENARIO no-such-scenario/REPLAY nosuch.csv/' "$work/bad/CMakeLists.txt"
rm -rf "$work/bad/build"
expect "a missing REPLAY file is refused when the app is configured" \
  "$("$cmake" -S "$work/bad" -B "$work/bad/build" -DCMAKE_PREFIX_PATH="$prefix" 2>&1 | tr -s ' \n' ' ' |
    grep -c "kesp_add_simulated_test(t): no recording $work/bad/nosuch.csv to replay")" "1"
# LABELS and PROPERTIES reach the test.
sed -i 's|REPLAY nosuch.csv|SENSOR 75000 LIMIT 85000 LABELS thermal fast PROPERTIES COST 3|' \
  "$work/bad/CMakeLists.txt"
rm -rf "$work/bad/build"
"$cmake" -S "$work/bad" -B "$work/bad/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
expect "LABELS and PROPERTIES are the test's" \
  "$(grep -o 'COST "3"\|LABELS "thermal;fast"' "$work/bad/build/CTestTestfile.cmake" | sort | tr '\n' ' ')" \
  'COST "3" LABELS "thermal;fast" '
finish
