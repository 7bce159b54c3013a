#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The blocks of Kotlin and Java in the pages of the docs compile as they
# stand against classes.jar: Kotlin with kotlinc, Java as Java 8 with every
# lint warning an error, each page's blocks together, so that the examples
# cannot drift from the API. A block that calls Android's own classes gets
# the few of them it names, stubbed (android-stubs/). A Kotlin block marked
# `gradle` (```kotlin gradle) is a Gradle build script, which needs Gradle:
# it is left out, and so are the pages without a block.
# Usage: snippets_test.sh KOTLINC JAVAC CLASSES_JAR PAGE.md...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/common.sh"
kotlinc=$1 javac=$2 classes=$3
shift 3
if [ ! -x "$kotlinc" ]; then
  echo "no kotlinc ($kotlinc): scripts/install-deps installs kotlin"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t stubs < <(find "$here/android-stubs" -name '*.java')
"$javac" --release 8 -d "$work/stubs" "${stubs[@]}"
classpath=$classes:$work/stubs
compiled=0
for page in "$@"; do
  name=${page#"${page%/*/*}/"}
  dir=$work/$(basename "$page" .md)
  mkdir "$dir"
  awk -v dir="$dir" -v page="$name" '
    /^```(kotlin|java)( [a-z]+)*$/ {
      n++; ext = ($1 ~ /kotlin/) ? "kt" : "java"; inside = 1; skip = 0
      if ($2 == "gradle" && ext == "kt") skip = 1
      else if ($2 != "") { print page ": a block marked \"" $2 "\", which is not gradle" > "/dev/stderr"; bad = 1 }
      next
    }
    /^```$/ { inside = 0; next }
    inside && !skip { print > (dir "/snippet" n "." ext) }
    END { exit bad }' "$page"
  for ext in kt java; do
    snippets=("$dir"/*."$ext")
    [ -f "${snippets[0]}" ] || continue
    compiled=$((compiled + ${#snippets[@]}))
    if [ "$ext" = kt ]; then
      out=$("$kotlinc" -cp "$classpath" -d "$dir/kotlin.jar" "${snippets[@]}" 2>&1 | grep -v '^OpenJDK' || true)
      expect "the Kotlin blocks of $name compile (${#snippets[@]})" "$out" ""
    else
      out=$("$javac" --release 8 -Xlint:all -Werror -cp "$classpath" -d "$dir/java" "${snippets[@]}" 2>&1 || true)
      expect "the Java blocks of $name compile (${#snippets[@]})" "$out" ""
    fi
  done
done
expect "the pages have Kotlin or Java blocks to compile" "$([ "$compiled" -gt 0 ] && echo yes)" yes
finish
