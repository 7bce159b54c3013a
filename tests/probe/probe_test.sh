#!/usr/bin/env bash
# kesp-probe on the stand-in thermal driver. Usage: probe_test.sh PROBE SHARED_DIR
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
probe=$1 shared=$2
limit_line="115000,110000,105000,95000,55000"
no_such_file="Failed to open Tj path:: No such file or directory"

simulate --share "$shared" -- "$probe"
expect "one score by default" "$out/$err/$status" "5//0"

simulate --share "$shared" --sensor $'57000\n' -- "$probe" --count 3
expect "--count 3 prints three lines" "$out/$status" $'-1\n-1\n-1/0'

simulate --share "$shared" -- "$probe" --watch 20 --count 3
expect "--watch 20 --count 3 prints three lines" "$out/$status" $'5\n5\n5/0'

simulate --share "$shared" -- "$probe" --raw
expect "--raw adds both first lines" "$out/$status" "5	45000	$limit_line/0"

simulate --share "$shared" --no-sensor -- "$probe" --raw
expect "missing sensor: 0, '-' for its line, the library's diagnostic" \
  "$out/$err/$status" "0	-	$limit_line/$no_such_file/0"

simulate --share "$shared" --no-sensor --no-thermlmt -- "$probe"
expect "both missing: two diagnostics, left as they are" \
  "$out/$err/$status" "0/$no_such_file"$'\n'"$no_such_file/0"

# --watch without --count runs until interrupted; the simulated device ends it.
wrapper=(timeout -s INT 1)
simulate --share "$shared" -- "$probe" --watch 50
wrapper=()
lines=$(grep -c '^5$' <<<"$out" || true)
expect "--watch repeats until interrupted" "$((lines >= 3))/$(grep -vc '^5$' <<<"$out" || true)" "1/0"

simulate --share "$shared" -- "$probe" --help
expect "--help prints usage and succeeds" "$(head -c 17 <<<"$out")/$status" "usage: kesp-probe/0"

for bad in "--bogus" "--watch" "--watch abc" "--watch 0" "--watch -5" "--watch 86400001" \
           "--count" "--count 0" "--count 2x" "extra"; do
  # shellcheck disable=SC2086
  simulate --share "$shared" -- "$probe" $bad
  expect "'$bad' is refused with one line and status 2" \
    "$out/$(wc -l <<<"$err")/$(head -c 11 <<<"$err")/$status" "/1/kesp-probe:/2"
done
finish
