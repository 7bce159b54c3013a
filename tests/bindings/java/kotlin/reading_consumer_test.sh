#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A Kotlin app of dev.kesp, compiled with kotlinc against classes.jar and
# run on this machine's JVM on the simulated device.
# Usage: reading_consumer_test.sh KOTLINC JAVA CLASSES_JAR LIBRARY_PATH SHARED_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/kotlin_setup.sh"

# The compiler's own standard library, which an app ships, on the device's
# class path.
cp "$(dirname "$(readlink -f "$kotlinc")")/../lib/kotlin-stdlib.jar" "$work/"
"$kotlinc" -cp "$classes" -d "$work/consumer.jar" "$here/ReadingConsumer.kt" \
  >"$work/kotlinc.log" 2>&1 || { cat "$work/kotlinc.log"; exit 1; }

simulate --share "$shared" --sensor $'45000\n' -- "$java" -XX:-UsePerfData \
  -Djava.library.path="$library_path" -cp "$classes:$work/consumer.jar:$work/kotlin-stdlib.jar" \
  ReadingConsumerKt
expect "the Kotlin app reads, trends and watches" "$out/$err/$status" "READING 5 10000
true 5
TOO_FEW
watched 5 READING
true//0"
finish
