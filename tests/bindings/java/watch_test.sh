#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# shellcheck source-path=SCRIPTDIR
# The watchers of dev.kesp on this machine's JVM: the native watcher's test
# vectors through KespWatcher (vectors), and, on a simulated device whose
# score changes every 100 ms, the watchers' faults, each check one line of
# one JVM (faults); the stalls' checks feed readings of their own, and their
# figures (lines starting "figure") are printed for the log.
# Usage: watch_test.sh vectors|faults JAVA CLASSES_JAR CHECK_JAR LIBRARY_PATH SHARED_DIR VECTORS
set -euo pipefail
usage="usage: watch_test.sh vectors|faults JAVA CLASSES_JAR CHECK_JAR LIBRARY_PATH SHARED_DIR VECTORS"
case ${1:-} in
  -h | --help) echo "$usage"; exit 0 ;;
  vectors | faults) [ $# -eq 7 ] || { echo "$usage" >&2; exit 2; } ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"
mode=$1 java=$2 classes=$3 check=$4 library_path=$5 shared=$6 vectors=$7
app=("$java" -XX:-UsePerfData -Djava.library.path="$library_path" -cp "$classes:$check"
  dev.kesp.WatchCheck)
work=$(mktemp -d "$shared/kesp-watch-XXXXXX")
trap 'rm -rf "$work"' EXIT

case $mode in
  vectors)
    # The device sees the shared directory alone.
    cp "$vectors" "$work/vectors.csv"
    simulate --share "$shared" -- "${app[@]}" vectors "$work/vectors.csv"
    expect "KespWatcher on the native watcher gives every report of the C vectors" \
      "$out/$err/$status" "vectors read all match//0"
    ;;
  faults)
    printf 'time_ms,temperature,limit\n0,45000,85000\n100,75000,85000\n' >"$work/flip.csv"
    simulate --replay "$work/flip.csv" --loop --share "$shared" -- "${app[@]}" faults
    while IFS='|' read -r what line; do
      expect "$what" "$(grep "^${line%% *} " <<<"$out" || echo "${line%% *} missing")" "$line"
    done <<'TABLE'
watchers due together share one reading|shared one reading a change
periods skipped by a held-up watch thread are counted|missed counted
an executor that drops a report's task does not stop the watcher|dropped reports go on null
one that drops every task is handed the latest again, about once a second|dropped-all handed again, bounded false null
close() waits for a call under way elsewhere: none runs or starts after it|close waits for the call under way
an Error that ends the watch thread stops its watchers; a later watcher starts a new one|thread-death a later watcher runs true ThreadDeath
close() on another thread waits for the call under way alone and begins none after it|close-from-another waits for the call under way, begins none
two listeners that close each other's watcher both return|close-each-other both calls end
a busy pool's refusals are handed again until one is delivered; its shutdown stops the watcher|busy-pool refusals handed again, then delivered; shut down: stops RejectedExecutionException
100,000 watchers opened and closed in a row start at most 100 threads; the thread then ends|churn at most 100 threads; the watch thread ends
TABLE
    grep '^figure ' <<<"$out" || true
    expect "the checks' JVM ends cleanly" "$err/$status" "/0"
    ;;
esac
finish
