#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""A shipped scenario read every 100 ms of its time, as the governors'
checks feed it: one line a reading, "time_ns status temperature limit
score", the status 0 (a reading) with the score of the core's band that
holds its headroom, or 1 (missing) where the row lacks an entry.

usage: governor_readings.py SCENARIO.csv SOURCE_DIR"""
import csv
import sys
from pathlib import Path


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0
    if len(argv) != 3:
        print("governor_readings.py: expected SCENARIO.csv SOURCE_DIR (see --help)", file=sys.stderr)
        return 2
    sys.path.insert(0, str(Path(argv[2]) / "packaging"))
    from kesp_dev.engines import score_bands
    bands = [(score, highest) for score, _, highest in score_bands(Path(argv[2]))]
    with open(argv[1], encoding="utf-8") as scenario:
        rows = list(csv.DictReader(scenario))
    times = [round(float(row["time_ms"]) * 1e6) for row in rows]
    step, at, index = 100000000, 0, 0
    while at <= times[-1]:
        while index + 1 < len(rows) and times[index + 1] <= at:
            index += 1
        temperature, limit = rows[index]["temperature"], rows[index]["limit"]
        if temperature == "" or limit == "":  # an entry missing
            print(at, 1, temperature or 0, limit or 0, 0)
        else:
            headroom = int(limit) - int(temperature)
            print(at, 0, temperature, limit,
                  next((score for score, highest in bands if headroom <= highest), bands[-1][0]))
        at += step
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
