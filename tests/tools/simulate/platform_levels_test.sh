#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Each stand-in libandroid.so exports the thermal calls of its API level and
# no others, as thermal_api.txt gives them: a library that probes a call with
# dlsym must meet what a device of that level has.
# Usage: platform_levels_test.sh READELF THERMAL_API_TXT STANDINS_DIR
set -euo pipefail
# shellcheck source=../../support/common.sh
source "$(dirname "$0")/../../support/common.sh"
readelf=$1 table=$2 standins=$3

read -r -a levels < <(awk '$1 == "levels" { $1 = ""; print }' "$table")
for level in "${levels[@]}"; do
  wanted=$(awk -v level="$level" '$1 !~ /^(#|levels$)/ && NF == 2 && $2 <= level { print $1 }' \
    "$table" | sort | tr '\n' ' ')
  exported=$("$readelf" --dyn-syms -W "$standins/api-$level/libandroid.so" |
    awk '$5 == "GLOBAL" && $7 != "UND" && $4 == "FUNC" { sub(/@.*/, "", $8); print $8 }' |
    sort | tr '\n' ' ')
  expect "API $level exports its level's thermal calls alone" "$exported" "$wanted"
done
finish
