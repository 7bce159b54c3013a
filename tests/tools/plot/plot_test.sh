#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/plot on kesp-probe's recordings: a CSV, a JSON trace, and traces
# cut off anywhere (docs/recording-format.md). Usage: plot_test.sh PLOT PROBE
# SHARED_DIR
set -euo pipefail
source "$(dirname "$0")/../../support/common.sh"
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
         if re.fullmatch(r"gnuplot_plot_[0-9]+[a-z]?", g.get("id", ""))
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

# The trend's seconds left, where the recording has them, drawn beside the
# score.
python3 -c '
import sys
with open(sys.argv[1], "w") as out:
    out.write("time_ms,score,status,temperature,limit,seconds_left\n")
    for k in range(20):
        out.write("%d,%d,reading,%d,85000,%s\n" % (k * 100, 9 - k // 3, 60000 + 1000 * k,
                                                   "%.3f" % (25 - k) if k >= 2 else ""))
' "$work/left.csv"
set +e
"$plot" "$work/left.csv" "$work/left.svg" 2>"$work/err"
status=$?
set -e
expect "the seconds left drawn beside the score" "$(series "$work/left.svg")/$(cat "$work/err")/$status" \
  "score seconds left temperature limit ['(s)', '(°C)']//0"

# Version 4's columns: the driver gives way to the platform halfway; the
# platform's status beside the score, its headroom on an axis of its own
# beside the temperature's, and each source a band of its own in the key.
python3 -c '
import sys
with open(sys.argv[1], "w") as out:
    out.write("time_ms,score,status,source,temperature,limit,seconds_left,platform_headroom,"
              "platform_status\n")
    for k in range(24):
        driver = k < 12
        out.write("%d,%d,reading,%s,%s,%s,,%s,%d\n" % (
            k * 100, 9 - k // 3, "driver" if driver else "platform_headroom",
            60000 + 1000 * k if driver else "", 85000 if driver else "",
            "" if driver else "%.2f" % (0.5 + k / 100), k // 4))
' "$work/sources.csv"
set +e
"$plot" "$work/sources.csv" "$work/sources.svg" 2>"$work/err"
status=$?
set -e
expect "the sources: the platform's status and headroom drawn, a band a source" \
  "$(series "$work/sources.svg")/$(grep -o 'source: [a-z_]*' "$work/sources.svg" | sort -u | tr '\n' ' ')/$(cat "$work/err")/$status" \
  "score platform status (-1 to 6) temperature limit platform headroom ['(s)', '(°C)']/source: driver source: platform_headroom //0"

# The trace reader on every prefix of a trace: it reads exactly the samples
# written whole, wherever the file ends, but for the one in progress at the
# cut (an event of it may be lost), as every reader does.
expect "a trace cut at any byte: every sample written whole is read, none other" "$(python3 -c '
import re, sys
from kesp_tools import recording
text = open(sys.argv[1]).read()
event = re.compile(r"\{\"name\":\"(kesp|CPU|thermal)\",\"ph\":\"C\",\"ts\":([0-9]+),[^\n]*\}\}")
def expected(cut):
    stamps = [m.group(2) for m in event.finditer(text[:cut])]
    closed = text[:cut].rstrip().endswith("]")
    return len(dict.fromkeys(stamps)) - (0 if closed or not stamps else 1)
def read(cut):
    try:
        return len(recording.parse(text[:cut]))
    except recording.Refused:
        return 0
wrong = [cut for cut in range(text.index("\n{") + 1, len(text) + 1) if read(cut) != expected(cut)]
print("wrong at", wrong[:5] if wrong else "none")
' "$work/whole.json")" "wrong at none"

# One sample: its point is drawn, on an axis around it, without a warning.
head -n 2 "$work/raw.csv" >"$work/one.csv"
head -n 6 "$work/whole.json" >"$work/one.json"  # the second sample, cut, is dropped
for name in one.csv one.json; do
  set +e
  "$plot" "$work/$name" "$work/$name.svg" 2>"$work/err"
  status=$?
  set -e
  expect "$name: one sample drawn as a point, nothing on standard error" \
    "$(python3 -c '
import sys, xml.etree.ElementTree as tree
svg = "{http://www.w3.org/2000/svg}"
root = tree.parse(sys.argv[1]).getroot()
score = [g for g in root.iter(svg + "g") if g.find(svg + "title") is not None
         and g.find(svg + "title").text == "score"]
print(len([u for g in score for u in g.iter(svg + "use")]) >= 1)
' "$work/$name.svg" 2>&1)/$(cat "$work/err")/$status" "True//0"
done

# 200,000 samples: what is drawn is thinned to what the picture can show,
# so the SVG stays small enough for any viewer, and still shows each series.
python3 -c '
import sys
with open(sys.argv[1], "w") as out:
    out.write("time_ms,score,temperature,limit\n")
    for k in range(200000):
        temperature = 45000 + (k * 7919) % 30000
        out.write("%d.000,%d,%d,55000\n" % (k, max(-2, min(9, (85000 - temperature) // 3000)), temperature))
' "$work/long.csv"
set +e
"$plot" "$work/long.csv" "$work/long.svg" 2>"$work/err"
status=$?
set -e
expect "200,000 samples: an SVG under 400 KB with the three series, nothing on standard error" \
  "$(series "$work/long.svg")/$(($(stat -c %s "$work/long.svg") < 400000))/$(cat "$work/err")/$status" \
  "score temperature limit ['(s)', '(°C)']/1//0"

# What cannot be read, or drawn where asked, is one line naming the file
# and what is wrong, status 2 (before drawing) or 1 (drawing failed), and
# leaves the recording as it was, no picture and no temporary file. Rows:
# what|recording|picture (relative to the work directory)|status.
printf 'temperature\n45000\n' >"$work/other.txt"
head -n 2 "$work/whole.json" >"$work/empty.json"
printf '[{"name":"kesp","ph":"C","ts":0,"args":{"score":"3"}}]' >"$work/text-score.json"
printf '[{"name":"kesp","ph":"C","ts":0,"args":{"score":null}}]' >"$work/null-score.json"
printf '[{"name":"kesp","ph":"C","ts":0,"args":[1]}]' >"$work/list-args.json"
python3 -c 'print("[" * 100000)' >"$work/nested.json"
printf 'time_ms,score\n0.000,x\n' >"$work/text.csv"
ln "$work/whole.json" "$work/linked.json"
mkdir "$work/bin" "$work/picture.svg"
printf '#!/bin/sh\ncat >/dev/null\necho "line 12: cannot draw" >&2\nexit 1\n' >"$work/bin/gnuplot"
chmod +x "$work/bin/gnuplot"
fingerprint() {
  find "$work" -mindepth 1 -maxdepth 1 ! -name err ! -name gnuplot.pid -printf '%f\n' | sort | tr '\n' ' '
  md5sum "$work"/*.json "$work"/*.csv | md5sum
}
for row in "not a recording|other.txt|out.svg|2" "no sample|empty.json|out.svg|2" \
           "no such file|missing.json|out.svg|2" "a score that is text|text-score.json|out.svg|2" \
           "a score that is null|null-score.json|out.svg|2" "args that is a list|list-args.json|out.svg|2" \
           "100,000 nested [|nested.json|out.svg|2" "a CSV score that is text|text.csv|out.svg|2" \
           "the trace itself as the picture|whole.json|whole.json|2" \
           "the CSV itself as the picture|raw.csv|raw.csv|2" \
           "a hard link to the trace as the picture|whole.json|linked.json|2" \
           "a picture in a missing directory|whole.json|missing/out.svg|2" \
           "a picture under a file|whole.json|raw.csv/out.svg|2" \
           "a picture where no file can be made|whole.json|/proc/kesp-plot.svg|2" \
           "a directory as the picture|whole.json|picture.svg|2" \
           "gnuplot failing|whole.json|out.svg|1"; do
  IFS='|' read -r what recording picture expected <<<"$row"
  before=$(fingerprint)
  path=()
  [[ $what != gnuplot* ]] || path=(env "PATH=$work/bin:$PATH")
  set +e
  (cd "$work" && "${path[@]}" "$plot" "$recording" "$picture") 2>"$work/err"
  status=$?
  set -e
  expect "$what: one line naming the file, status $expected, nothing changed or left behind" \
    "$(wc -l <"$work/err")/$(grep -cF -e "$recording:" -e "$picture:" "$work/err")/$(grep -c Traceback "$work/err")/$status/$([ "$before" == "$(fingerprint)" ] && echo same)" \
    "1/1/0/$expected/same"
done

# A destination that is not a regular file that may be written is refused,
# one line and status 2, and left as it was: its type, mode and content,
# and where a link leads. A link to a regular file is written through.
mkfifo "$work/fifo.svg"
printf 'old\n' >"$work/read-only.svg"
chmod 444 "$work/read-only.svg"
ln -s /dev/null "$work/null-link.svg"
ln -s "$work/absent.svg" "$work/dangling.svg"
rows=("a FIFO|fifo.svg" "a read-only file|read-only.svg" "a link to /dev/null|null-link.svg"
      "a link to nothing|dangling.svg")
if mknod "$work/null-node.svg" c 1 3 2>/dev/null; then
  rows+=("a character device like /dev/null|null-node.svg")
fi
state() {
  (cd "$work" && ls -A && stat -c '%F %a %s %i %N' "$1" && if [ -f "$1" ]; then cat "$1"; fi)
}
for row in "${rows[@]}"; do
  IFS='|' read -r what picture <<<"$row"
  before=$(state "$picture")
  set +e
  (cd "$work" && "$plot" whole.json "$picture") 2>"$work/err"
  status=$?
  set -e
  expect "$what as the picture: refused in one line, status 2, left as it was" \
    "$(wc -l <"$work/err")/$(grep -cF "$picture:" "$work/err")/$status/$([ "$before" == "$(state "$picture")" ] && echo same)" \
    "1/1/2/same"
done
(cd "$work" && rm -f fifo.svg read-only.svg null-link.svg dangling.svg null-node.svg)
printf 'old\n' >"$work/real.svg"
chmod 600 "$work/real.svg"
ln -s real.svg "$work/link.svg"
set +e
(cd "$work" && "$plot" whole.json link.svg) 2>"$work/err"
status=$?
set -e
expect "a link to a regular file as the picture: written through, the link and the file's mode kept" \
  "$status/$(readlink "$work/link.svg")/$(stat -c %a "$work/real.svg")/$(grep -c '<svg' "$work/real.svg")/$(cat "$work/err")" \
  "0/real.svg/600/1/"
rm -f "$work/real.svg" "$work/link.svg"

# A signal while gnuplot draws: gnuplot is ended, status 128 + the signal,
# one line, and neither a picture nor a temporary file is left.
printf '#!/bin/sh\necho $$ >"%s"\ncat >/dev/null\nexec sleep 60\n' "$work/gnuplot.pid" >"$work/bin/gnuplot"
for row in INT:130 TERM:143 HUP:129; do
  before=$(fingerprint)
  rm -f "$work/gnuplot.pid"
  result=$(cd "$work" && PATH="$work/bin:$PATH" python3 -c '
import os, signal, subprocess, sys, time
child = subprocess.Popen(sys.argv[1:4], stderr=open("err", "w"))
deadline = time.time() + 60
while not os.path.exists("gnuplot.pid") and time.time() < deadline:
    time.sleep(0.01)
time.sleep(0.1)
child.send_signal(getattr(signal, "SIG" + sys.argv[4]))
status = child.wait()
drawer = int(open("gnuplot.pid").read())
try:
    os.kill(drawer, 0)
    ended = "gnuplot left running"
    os.kill(drawer, signal.SIGKILL)
except ProcessLookupError:
    ended = "gnuplot ended"
print(status, ended)
' "$plot" whole.json out.svg "${row%:*}")
  expect "SIG${row%:*} while drawing: status ${row#*:}, gnuplot ended, one line, nothing left behind" \
    "$result/$(wc -l <"$work/err")/$([ "$before" == "$(fingerprint)" ] && echo same)" \
    "${row#*:} gnuplot ended/1/same"
done
# --help on standard output with a description, exit 0; a bad argument
# refused in one line, exit 2.
set +e
help=$("$plot" --help 2>"$work/err")
status=$?
set -e
expect "--help: usage and a description on standard output, exit 0" \
  "$status/$(grep -c '^usage: scripts/plot .*RECORDING OUT.svg' <<<"$help")/$(grep -c 'Draws a kesp-probe recording' <<<"$help")/$(cat "$work/err")" "0/1/1/"
for args in "--bogus whole.json out.svg" "whole.json" "--speed 0 whole.json out.svg" "--title" \
            "--start -1 whole.json out.svg" "--start nan whole.json out.svg"; do
  set +e
  # shellcheck disable=SC2086
  (cd "$work" && "$plot" $args) >"$work/out" 2>"$work/err"
  status=$?
  set -e
  expect "'$args' refused in one line, exit 2" "$status/$(wc -l <"$work/err")/$(cat "$work/out")" "2/1/"
done

# Recordings out of the format, or files that are none, refused by the
# readers' rules: one line naming the file, exit 2, no traceback, nothing
# left behind. KIND|CONTENT: "file" holds CONTENT (printf's %b), "zero" is a
# link to /dev/zero, "field" CONTENT and a field of 200,000 bytes.
while IFS='|' read -r what kind content; do
  rm -f "$work/bad.rec"
  case $kind in
    file) printf '%b' "$content" >"$work/bad.rec" ;;
    zero) ln -s /dev/zero "$work/bad.rec" ;;
    field) { printf '%b' "$content"; head -c 200000 /dev/zero | tr '\0' 7; echo; } >"$work/bad.rec" ;;
  esac
  before=$(fingerprint)
  set +e
  (cd "$work" && timeout 20 "$plot" bad.rec out.svg) 2>"$work/err"
  status=$?
  set -e
  expect "$what: refused in one line naming the file, exit 2, no traceback, nothing left" \
    "$status/$(wc -l <"$work/err")/$(grep -c bad.rec "$work/err")/$(grep -c Traceback "$work/err")/$([ "$before" == "$(fingerprint)" ] && echo same)" \
    "2/1/1/0/same"
done <<'TABLE'
/dev/zero, a device|zero|
times going backwards|file|time_ms,score,temperature,limit\n0,5,45000,85000\n200,5,45000,85000\n100,5,45000,85000\n
a time of 1e308 ms|file|time_ms,score,temperature,limit\n0,5,45000,85000\n1e308,5,45000,85000\n
a time that is not finite|file|time_ms,score,temperature,limit\ninf,5,45000,85000\n
a temperature of 10^23|file|time_ms,score,temperature,limit\n0,5,100000000000000000000000,85000\n
a score out of range|file|time_ms,score,temperature,limit\n0,12,45000,85000\n
a trace's time stamps going backwards|file|[{"name":"kesp","ph":"C","ts":5,"args":{"score":9}},\n{"name":"kesp","ph":"C","ts":4,"args":{"score":9}}]\n
a field of 200,000 bytes|field|time_ms,score,temperature,limit\n0,5,45000,
TABLE
rm -f "$work/bad.rec"

# A pipe whose writer is slow: no temporary file while it is read, and none
# after a signal or a kill there.
for signal in TERM KILL; do
  before=$(fingerprint)
  (cd "$work" && exec "$plot" /dev/stdin out.svg < <(sleep 30)) 2>"$work/err" &
  drawer=$!
  sleep 1
  during=$(find "$work" -maxdepth 1 -name '.plot-*' | wc -l)
  kill -s "$signal" "$drawer"
  set +e
  wait "$drawer"
  status=$?
  set -e
  expect "SIG$signal while a pipe is read: no temporary file during or after" \
    "$during/$status/$([ "$before" == "$(fingerprint)" ] && echo same)" \
    "0/$([ $signal == TERM ] && echo 143 || echo 137)/same"
done

# Samples without a reading: marked by their status, the lines broken there;
# the title and the speed named.
printf '%s\n' time_ms,score,status,temperature,limit >"$work/gaps.csv"
for k in $(seq 0 29); do
  if [ "$k" -ge 10 ] && [ "$k" -lt 15 ]; then
    echo "$((k * 100)),0,missing,,85000"
  elif [ "$k" -ge 20 ] && [ "$k" -lt 23 ]; then
    echo "$((k * 100)),0,refused,,85000"
  else
    echo "$((k * 100)),$((9 - k / 4)),reading,$((60000 + k * 500)),85000"
  fi
done >>"$work/gaps.csv"
set +e
"$plot" --title "heat-soak.csv" --speed 20 "$work/gaps.csv" "$work/gaps.svg" 2>"$work/err"
status=$?
set -e
expect "samples without a reading: marked by status, the lines broken there, title and speed named" \
  "$status/$(python3 -c '
import sys, xml.etree.ElementTree as tree
svg = "{http://www.w3.org/2000/svg}"
root = tree.parse(sys.argv[1]).getroot()
groups = {g.find(svg + "title").text: g for g in root.iter(svg + "g") if g.find(svg + "title") is not None}
pieces = lambda name: sum(p.get("d", "").count("M") for p in groups[name].iter(svg + "path"))
marks = lambda name: len(list(groups[name].iter(svg + "use")))
texts = " ".join("".join(t.itertext()) for t in root.iter(svg + "text"))
# (each count holds the sample in the key too)
print(marks("no reading: missing"), marks("no reading: refused"), pieces("temperature") >= 3,
      pieces("score") >= 3, "heat-soak.csv (replayed 20× faster)" in texts)
' "$work/gaps.svg" 2>&1)/$(cat "$work/err")" "0/6 4 True True True/"
# Names and titles are data: a backquoted command in the recording's name
# (the default title), in --title or in the picture's directory is drawn or
# written as its text and never run, and a control character in the title
# is drawn as \xNN. Rows: what|recording|--title or none|picture|the title.
hostile=$work/hostile
mkdir "$hostile" "$hostile/d\`touch ran-directory\`"
printf 'time_ms,score\n0,5\n100,6\n' >"$hostile/rec\`touch ran-name\`\$(touch ran-dollar).csv"
while IFS='|' read -r what name title picture drawn; do
  rm -f "$hostile"/*.svg "$hostile"/*/*.svg
  options=()
  [ -z "$title" ] || options=(--title "$(printf '%b' "$title")")
  set +e
  (cd "$hostile" && "$plot" "${options[@]}" "$name" "$picture") 2>"$work/err"
  status=$?
  set -e
  expect "$what: exit 0, nothing run, the title drawn as its text" \
    "$status/$(cd "$hostile" && find . -name 'ran-*' | wc -l)/$(python3 -c '
import sys, xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
print(sys.argv[2] in ["".join(t.itertext()) for t in root.iter("{http://www.w3.org/2000/svg}text")])
' "$hostile/$picture" "$drawn" 2>&1)/$(cat "$work/err")" "0/0/True/"
done <<'TABLE'
a command in the name|rec`touch ran-name`$(touch ran-dollar).csv||out.svg|rec`touch ran-name`$(touch ran-dollar).csv
a command in --title|rec`touch ran-name`$(touch ran-dollar).csv|it's "`touch ran-title`" \\ @x|out.svg|it's "`touch ran-title`" \ @x
a command in the picture's directory|rec`touch ran-name`$(touch ran-dollar).csv|t|d`touch ran-directory`/out.svg|t
a newline and an escape in --title|rec`touch ran-name`$(touch ran-dollar).csv|a\n\033[31mb|out.svg|a\x0A\x1B[31mb
TABLE

# A name with a newline or an escape sequence in an error line: escaped as
# \xNN, so that the line stays one and forges none.
set +e
(cd "$work" && "$plot" $'no\nplot: forged\e[2K.csv' out.svg) 2>"$work/err"
status=$?
set -e
expect "a missing recording named with a newline and an escape: one line, escaped, exit 2" \
  "$status/$(wc -l <"$work/err")/$(grep -c 'no\\x0Aplot: forged\\x1B\[2K.csv' "$work/err")" "2/1/1"
# A scenario, which has no score column: drawn as the steps a replay holds,
# its score from the library's bands (score_bands.h), with a gap where an
# entry has no reading. Each row's score is the band of its headroom: 83001
# and 85003 against 85000 score 0, 85004 scores -1, 87004 -2.
printf '%s\n' time_ms,temperature,limit 0,60000,85000 1000,83001,85000 2000,85003,85000 \
  3000,85004,85000 4000,87004,85000 5000,,85000 6000,-5,85000 7000,75000,85000 >"$work/scenario.csv"
"$plot" "$work/scenario.csv" "$work/scenario.svg" 2>"$work/err" && status=0 || status=$?
expect "a scenario: the score from the bands, each row's, a gap without both readings" "$(python3 -c '
import sys
from kesp_tools import plot, recording
series = plot.series_of(recording.read(sys.argv[1]))[0]["score"]
print(series.derived, " ".join("-" if v != v else "%g" % v for v in series.values))
' "$work/scenario.csv")/$(cat "$work/err")/$status" "True 9 0 0 -1 -2 - - 5//0"
expect "a recording with its score keeps it" "$(python3 -c '
import sys
from kesp_tools import plot, recording
print(plot.series_of(recording.read(sys.argv[1]))[0]["score"].derived)' "$work/raw.csv")" "False"
# Steps: every segment of the temperature's and the limit's lines runs
# along an axis, none slants from one row to the next.
expect "a scenario's temperature and limit drawn as steps, its score labelled as from the bands" "$(python3 -c '
import re, sys, xml.etree.ElementTree as tree
ns = "{http://www.w3.org/2000/svg}"
root = tree.parse(sys.argv[1]).getroot()
slanted = {}
for g in root.iter(ns + "g"):
    title = g.find(ns + "title")
    if title is None or title.text not in ("temperature", "limit"):
        continue
    for path in g.iter(ns + "path"):
        for line in path.get("d", "").split("M")[1:]:  # a move starts each line
            points = [tuple(map(float, p)) for p in re.findall(r"([-0-9.]+),([-0-9.]+)", line)]
            slanted[title.text] = slanted.get(title.text, 0) + sum(
                1 for a, b in zip(points, points[1:]) if a[0] != b[0] and a[1] != b[1])
texts = " ".join("".join(t.itertext()) for t in root.iter(ns + "text"))
print(sorted(slanted.items()), "score (from the bands)" in texts)' "$work/scenario.svg")" \
  "[('limit', 0), ('temperature', 0)] True"

# Readings that look like degrees (80 for 80000): a warning in one line from
# the plot and from the replay, which go on.
printf '%s\n' time_ms,temperature,limit 0,80,85 1000,86,85 >"$work/degrees.csv"
"$plot" "$work/degrees.csv" "$work/degrees.svg" 2>"$work/err" && status=0 || status=$?
expect "degrees in a scenario: the plot warns in one line and draws it" \
  "$status/$(wc -l <"$work/err")/$(grep -c 'warning: .*degrees.csv: its readings look like degrees Celsius (the largest is 86)' "$work/err")" "0/1/1"
simulate_host --replay "$work/degrees.csv" -- /bin/true
expect "degrees in a scenario: kesp-simulate warns in one line and replays it" \
  "$status/$(wc -l <<<"$err")/$(grep -c 'kesp-simulate: warning: .*its readings look like degrees Celsius (the largest is 86)' <<<"$err")" "0/1/1"
simulate_host --replay "$work/raw.csv" -- /bin/true
expect "millidegrees: no warning" "$status/$err" "0/"
finish
