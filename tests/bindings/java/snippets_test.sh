#!/usr/bin/env bash
# The blocks of Kotlin and Java in a page of the docs compile as they stand
# against classes.jar: Kotlin with kotlinc, Java as Java 8 with every lint
# warning an error, so that the examples cannot drift from the API.
# Usage: snippets_test.sh KOTLINC JAVAC CLASSES_JAR PAGE.md
set -euo pipefail
source "$(dirname "$0")/../../support/common.sh"
kotlinc=$1 javac=$2 classes=$3 page=$4
if [ ! -x "$kotlinc" ]; then
  echo "no kotlinc ($kotlinc): scripts/install-deps installs kotlin"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v dir="$work" '/^```(kotlin|java)$/ { n++; ext = ($0 ~ /kotlin/) ? "kt" : "java"; inside = 1; next }
  /^```$/ { inside = 0; next } inside { print > (dir "/snippet" n "." ext) }' "$page"
name=$(basename "$page")
for ext in kt java; do
  snippets=("$work"/*."$ext")
  expect "$name has blocks of $ext" "$([ -f "${snippets[0]}" ] && echo yes)" yes
done
out=$("$kotlinc" -cp "$classes" -d "$work/kotlin.jar" "$work"/*.kt 2>&1 | grep -v '^OpenJDK' || true)
expect "the Kotlin blocks of $name compile" "$out" ""
out=$("$javac" --release 8 -Xlint:all -Werror -cp "$classes" -d "$work/java" "$work"/*.java 2>&1 || true)
expect "the Java blocks of $name compile" "$out" ""
finish
