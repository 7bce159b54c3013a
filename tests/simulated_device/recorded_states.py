#!/usr/bin/env python3
"""Checks a kesp-probe recording against the scenario it was made on.

usage: recorded_states.py EXPECTED.csv RECORDED.csv EARLIEST_MS LATEST_MS

EXPECTED is a scenario or recording in the probe's CSV; RECORDED is what
`kesp-probe --watch MS --csv --raw` printed while EXPECTED was replayed.
A sample the probe took at its time t was taken at t + EARLIEST_MS to
t + LATEST_MS of the replay (the probe's first sample comes some time after
the program starts). Each sample must show the row in effect over all of
that window: its temperature and limit, and its score where EXPECTED has
one. A row changing inside a sample's window would make the sample
ambiguous, and is reported as such rather than compared. Prints one line:
how many samples, how many were ambiguous, and each that was wrong.
"""
import bisect
import csv
import sys


def rows(path):
    with open(path, newline="") as file:
        return list(csv.DictReader(file))


def main():
    expected_path, recorded_path, earliest, latest = sys.argv[1:5]
    expected = rows(expected_path)
    times = [float(row["time_ms"]) for row in expected]
    recorded = rows(recorded_path)
    ambiguous, wrong = 0, []
    for sample in recorded:
        t = float(sample["time_ms"])
        # The row in effect at a moment; the first also before its time.
        first = max(bisect.bisect_right(times, t + float(earliest)) - 1, 0)
        last = max(bisect.bisect_right(times, t + float(latest)) - 1, 0)
        if first != last:
            ambiguous += 1
            continue
        row = expected[first]
        keys = ["temperature", "limit"] + (["score"] if row.get("score") else [])
        got = {key: sample[key] for key in keys}
        want = {key: row[key] for key in keys}
        if got != want:
            wrong.append("at %s ms %s, not %s" % (sample["time_ms"], got, want))
    print("%d samples, %d ambiguous, wrong: %s"
          % (len(recorded), ambiguous, "; ".join(wrong) if wrong else "none"))


main()
