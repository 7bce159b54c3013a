#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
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
The columns are named as tools/recording/recording_format.h names them.
"""
import bisect
import csv
import sys

from kesp_tools.recording import LIMIT_COLUMN, SCORE_COLUMN, TEMPERATURE_COLUMN, TIME_COLUMN


def rows(path):
    with open(path, newline="") as file:
        return list(csv.DictReader(file))


def main():
    expected_path, recorded_path, earliest, latest = sys.argv[1:5]
    expected = rows(expected_path)
    times = [float(row[TIME_COLUMN]) for row in expected]
    recorded = rows(recorded_path)
    ambiguous, wrong = 0, []
    for sample in recorded:
        t = float(sample[TIME_COLUMN])
        # The row in effect at a moment; the first also before its time.
        first = max(bisect.bisect_right(times, t + float(earliest)) - 1, 0)
        last = max(bisect.bisect_right(times, t + float(latest)) - 1, 0)
        if first != last:
            ambiguous += 1
            continue
        row = expected[first]
        keys = [TEMPERATURE_COLUMN, LIMIT_COLUMN]
        if row.get(SCORE_COLUMN):
            keys.append(SCORE_COLUMN)
        got = {key: sample[key] for key in keys}
        want = {key: row[key] for key in keys}
        if got != want:
            wrong.append("at %s ms %s, not %s" % (sample[TIME_COLUMN], got, want))
    print("%d samples, %d ambiguous, wrong: %s"
          % (len(recorded), ambiguous, "; ".join(wrong) if wrong else "none"))


main()
