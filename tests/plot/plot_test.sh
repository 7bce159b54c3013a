#!/usr/bin/env bash
# scripts/plot on kesp-probe's recordings: a CSV, a JSON trace, and traces
# cut off anywhere. Usage: plot_test.sh PLOT PROBE SHARED_DIR
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
plot=$1 probe=$2 shared=$3
work=$(mktemp -d "$shared/plot-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# series SVG: parses SVG as XML and lists, in order, the plotted series that
# draw a line through at least 10 points (the recordings hold 13 to 20
# samples), and the units that the axis labels give.
series() {
  python3 -c '
import re, sys, xml.etree.ElementTree as tree
ns = {"svg": "http://www.w3.org/2000/svg"}
root = tree.parse(sys.argv[1]).getroot()
assert root.tag == "{http://www.w3.org/2000/svg}svg", root.tag
drawn = [g.find("svg:title", ns).text for g in root.iter("{http://www.w3.org/2000/svg}g")
         if re.fullmatch(r"gnuplot_plot_[0-9]+", g.get("id", ""))
         and sum(p.get("d", "").count("L") for p in g.iter("{http://www.w3.org/2000/svg}path")) >= 10]
texts = " ".join("".join(t.itertext()) for t in root.iter("{http://www.w3.org/2000/svg}text"))
units = [u for u in ("(s)", "(°C)") if u in texts]
print(" ".join(drawn), units)
' "$1" 2>&1
}

simulate --share "$shared" -- "$probe" --watch 2 --count 20 --csv --raw
printf '%s\n' "$out" >"$work/raw.csv"
simulate --share "$shared" -- "$probe" --watch 2 --count 20 --csv
printf '%s\n' "$out" >"$work/score.csv"
simulate --share "$shared" -- "$probe" --watch 2 --count 20 --trace "$work/whole.json"
whole=$(cat "$work/whole.json")
# Cut mid-event, and after a whole sample without the closing bracket.
printf '%s' "${whole:0:$((${#whole} * 2 / 3))}" >"$work/cut.json"
printf '%s' "${whole%$'\n]\n'}" >"$work/unclosed.json"

for case in "raw.csv:score temperature limit" "score.csv:score" \
            "whole.json:score temperature limit" "cut.json:score temperature limit" \
            "unclosed.json:score temperature limit"; do
  name=${case%%:*}
  set +e
  "$plot" "$work/$name" "$work/$name.svg" 2>"$work/err"
  status=$?
  set -e
  expect "$name: an SVG with the series ${case#*:} and units on the axes" \
    "$(series "$work/$name.svg")/$(cat "$work/err")/$status" \
    "${case#*:} ['(s)'$([[ $case == *limit ]] && echo ", '(°C)'")]//0"
done

# The trace reader on every prefix of a trace: it reads exactly the samples
# written whole, wherever the file ends.
expect "a trace cut at any byte: every sample written whole is read, none other" "$(python3 -c '
import importlib.machinery, re, sys, types
loader = importlib.machinery.SourceFileLoader("plot", sys.argv[1])
plot = types.ModuleType("plot")
loader.exec_module(plot)
text = open(sys.argv[2]).read()
whole = re.compile(r"\"score\":-?[0-9]+}}")
wrong = [cut for cut in range(text.index("\n{") + 1, len(text) + 1)
         if len(plot.from_trace(text[:cut])["score"]) != len(whole.findall(text[:cut]))]
print("wrong at", wrong[:5] if wrong else "none", "of", len(text))
' "$plot" "$work/whole.json" | sed 's/ of [0-9]*$//')" "wrong at none"

# What is not a recording, or holds no sample, gives one line, status 1 and
# no picture.
printf 'temperature\n45000\n' >"$work/other.txt"
head -n 2 "$work/whole.json" >"$work/empty.json"
for name in other.txt empty.json missing.json; do
  set +e
  "$plot" "$work/$name" "$work/$name.svg" 2>"$work/err"
  status=$?
  set -e
  expect "$name: refused with one line, status 1, no picture" \
    "$(wc -l <"$work/err")/$(head -c 6 "$work/err")/$status/$(ls "$work" | grep -c "^$name.svg" || true)" \
    "1/plot: /1/0"
done
finish
