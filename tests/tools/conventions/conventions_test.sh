#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every command a user runs answers as the project's conventions say:
# --help prints its usage on standard output and exits 0, and an argument it
# does not know, an empty one, or one with a newline and an escape sequence
# (which it echoes as \xNN) is refused in one line on standard error with
# exit 2. The
# commands are found, not listed: every script in scripts/, packaging/py and
# each of its programs, and every program the build installs.
# Usage: conventions_test.sh SOURCE_DIR BUILD_DIR CMAKE
set -euo pipefail
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"
sources=$1 build=$2 cmake=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/kesp-conventions-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
commands=()
for script in "$sources"/scripts/*; do
  [ -x "$script" ] && commands+=("$script")
done
commands+=("$sources/packaging/py")
for module in "$sources"/packaging/kesp_dev/*.py; do
  if grep -q '^if __name__ == "__main__":' "$module"; then
    name=${module##*/}
    commands+=("$sources/packaging/py ${name%.py}")
  fi
done
for program in "$work"/prefix/bin/*; do
  commands+=("$program")
done

# answer COMMAND ARG...: the command's answer, at most 20 s (a command that
# went on to do its work would take longer): $out, $err and $status.
answer() {
  local command
  read -r -a command <<<"$1"
  set +e
  # A cross build's programs run under the emulator; the scripts are the host's.
  [[ $1 != "$work/prefix/bin/"* ]] || command=("${emulator[@]}" "${command[@]}")
  timeout 20 "${command[@]}" "${@:2}" >"$work/out" 2>"$work/err" </dev/null
  status=$?
  set -e
  out=$(cat "$work/out") err=$(cat "$work/err")
}

for command in "${commands[@]}"; do
  shown=${command#"$sources"/}
  shown=${shown#"$work/prefix/"}
  answer "$command" --help
  expect "$shown --help: exit 0, text on standard output, nothing on standard error" \
    "$status/$([ -n "$out" ] && echo text)/$err" "0/text/"
  help=$out
  answer "$command" -h
  expect "$shown -h: as --help" "$status/$([ "$out" = "$help" ] && echo same)/$err" "0/same/"
  answer "$command" --bogus
  expect "$shown --bogus: exit 2, one line on standard error, nothing on standard output" \
    "$status/$(wc -l <"$work/err")/$out" "2/1/"
  answer "$command" ""
  expect "$shown '': exit 2, one line on standard error" "$status/$(wc -l <"$work/err")" "2/1"
  answer "$command" $'--bogus\nforged: line\e[2K'
  expect "$shown with a newline and an escape in an argument: exit 2, one line, no escape byte" \
    "$status/$(wc -l <"$work/err")/$(grep -c $'\e' "$work/err")" "2/1/0"
done
# Extra or misplaced arguments of the scripts that take a fixed few.
for row in "scripts/check-docs|--reuse-builds|extra" "scripts/check-docs|--reuse-builds|" \
           "scripts/test-unprivileged||" "scripts/demo|--out|-x" "scripts/demo|--build|" \
           "scripts/trend-figures|build|"; do
  IFS='|' read -r -a words <<<"$row"
  [ "${row: -1}" != "|" ] || words+=("")
  answer "$sources/${words[0]}" "${words[@]:1}"
  expect "${words[*]}: exit 2, one line on standard error, nothing on standard output" \
    "$status/$(wc -l <"$work/err")/$out" "2/1/"
done
expect "the walk found the scripts and the installed programs" \
  "$(printf '%s\n' "${commands[@]}" | grep -cE '/scripts/test$|/bin/kesp-probe$|/bin/kesp-simulate$')" "3"
finish
