# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# echoed TEXT: TEXT as an error line of a script shows a name or an
# argument, on one line: control bytes, backslashes and bytes past ASCII as
# \xNN, cut after 4096 bytes or so, as the programs' own error lines echo
# them. Sourced by the scripts that echo what they were given.
echoed() {
  local LC_ALL=C
  local text=$1 shown="" at byte
  for ((at = 0; at < ${#text} && ${#shown} < 4096; at++)); do
    byte=${text:at:1}
    if [[ $byte == [[:print:]] && $byte != '\' ]]; then
      shown+=$byte
    else
      shown+=$(printf '\\x%02X' "'$byte")
    fi
  done
  [ "$at" -ge ${#text} ] || shown+="... (${#text} bytes)"
  printf '%s' "$shown"
}
