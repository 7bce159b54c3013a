#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# KespSources closed while four threads read it, on the simulated device with
# the driver: readings until the close, INVALID after it, no crash, and a
# read after a second close INVALID too. The native state is freed once, by
# the close, after the reads under way have ended.
# Usage: sources_close_test.sh JAVA CLASSES_JAR CHECK_JAR LIBRARY_PATH SHARED_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/common.sh"
java=$1 classes=$2 check=$3 library_path=$4 shared=$5
simulate_host --share "$shared" --sensor 45000 -- "$java" -XX:-UsePerfData \
  -Djava.library.path="$library_path" -cp "$classes:$check" SourcesCheck --closing
expect "closed under four readers: readings, then INVALID, harmlessly" "$out//$err/$status" \
  "before [READING] after [INVALID] then INVALID///0"
finish
