# SPDX-License-Identifier: Apache-2.0
"""A driver scenario (time_ms,temperature,limit) as the platform's headroom
that gives the same scores: the library scores a headroom h as the
temperature h * KESP_PLATFORM_SCALE against the limit KESP_PLATFORM_SCALE
(kesp_read.h, which holds the scale), so each row's headroom of the driver,
limit - temperature, becomes h = (scale - (limit - temperature)) / scale.
A headroom of the driver past the scale is no headroom the platform gives
(h would be negative): it is h = 0, which scores 9 as the driver's does.
A row without both readings has no headroom.

usage: platform_scenario.py DRIVER_CSV OUT_CSV"""
import csv
import os
import re
import sys

_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "lib",
                       "include", "kesp_read.h")


def scale():
    with open(_HEADER, encoding="utf-8") as header:
        return int(re.search(r"^#define KESP_PLATFORM_SCALE ([0-9]+)$", header.read(),
                             re.MULTILINE).group(1))


def headroom(temperature, limit, of):
    """h in six decimals, which give the temperature back exactly:
    round(h * scale) is within 0.02 of the integer it stands for."""
    if not temperature or not limit:
        return ""
    on_scale = max(0, of - (int(limit) - int(temperature)))
    return ("%.6f" % (on_scale / of)).rstrip("0").rstrip(".")


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0
    if len(argv) != 3:
        print("platform_scenario.py: expected DRIVER_CSV OUT_CSV (see --help)", file=sys.stderr)
        return 2
    of = scale()
    with open(argv[1], encoding="utf-8", newline="") as driver:
        rows = list(csv.DictReader(driver))
    lines = ["time_ms,platform_headroom"]
    lines += ["%s,%s" % (row["time_ms"], headroom(row["temperature"], row["limit"], of))
              for row in rows]
    with open(argv[2] + ".part", "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    os.replace(argv[2] + ".part", argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
