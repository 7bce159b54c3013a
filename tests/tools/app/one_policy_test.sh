#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The samples' one governor policy (bindings/governor_policy.h): the figures
# of docs/reading.md's C and Kotlin governors are the policy's, and on three
# shipped scenarios read every 100 ms the page's C governor and the test
# app's change rate at the same times, to the same rates. (The Unreal and
# Unity checks hold their samples to the page's governor the same way.)
# Usage: one_policy_test.sh SOURCE_DIR GOVERNOR_FEED
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/common.sh"
sources=$1 feed=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each figure as the policy has it and as each block writes it.
out=$(python3 - "$sources" <<'EOP'
import re, sys
from pathlib import Path
sources = Path(sys.argv[1])
policy = dict(re.findall(r"^#define KESP_GOVERNOR_(\w+) (\S.*)$", (sources / "bindings/governor_policy.h").read_text(), re.M))
page = (sources / "docs/reading.md").read_text()
c = re.search(r"\n## A governor that uses the seconds left\n[^`]*```c\n([^`]*)```", page).group(1)
kotlin = re.search(r"\n### A governor in Kotlin\n[^`]*```kotlin\n([^`]*)```", page).group(1)
want = {"top": int(policy["LEVELS"]) - 1, "lowest score": int(policy["LOWEST_SCORE"]),
        "near lead": int(policy["NEAR_LEAD_S"]), "far lead": int(policy["FAR_LEAD_S"]),
        "rise dwell": int(policy["RISE_DWELL_S"])}
blocks = {
    "C": (c, {"top": r"g->level = (\d+);", "lowest score": r"reading->score <= (-?\d+)\)",
              "near lead": r"seconds_left < (\d+)\.0\) \{\n\s*wanted = 1;",
              "far lead": r"seconds_left < (\d+)\.0\) \{\n\s*wanted = 2;",
              "rise dwell": r"rise_after_ns = (\d+) \* \(int64_t\)1000000000;"}),
    "Kotlin": (kotlin, {"top": r"var level = (\d+)\n", "lowest score": r"reading\.score\(\) <= (-?\d+) -> 0",
                        "near lead": r"secondsLeft < (\d+) -> 1", "far lead": r"secondsLeft < (\d+) -> 2",
                        "rise dwell": r">= (\d+)_000_000_000L"}),
}
for name, (text, patterns) in blocks.items():
    found = {figure: (lambda m: int(m.group(1)) if m else None)(re.search(pattern, text))
             for figure, pattern in patterns.items()}
    print(f"{name}: " + ", ".join(f"{figure} {found[figure]}" for figure in want))
print("policy: " + ", ".join(f"{figure} {value}" for figure, value in want.items()))
EOP
)
policy=$(sed -n 's/^policy: //p' <<<"$out")
for block in C Kotlin; do
  expect "docs/reading.md's $block governor has the policy's figures" \
    "$(sed -n "s/^$block: //p" <<<"$out")" "$policy"
done

for name in heat-soak throttle-recover limit-drop; do
  python3 "$here/governor_readings.py" "$sources/scenarios/$name.csv" "$sources" >"$work/$name"
  docs=$("${emulator[@]}" "$feed" docs <"$work/$name")
  expect "on $name the test app's governor changes as the page's does: $docs" \
    "$("${emulator[@]}" "$feed" app <"$work/$name")" "$docs"
done
finish
