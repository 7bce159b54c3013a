# SPDX-License-Identifier: Apache-2.0
"""Checks the system trace's counter lines against the samples they trace.

Usage: counter_lines.py probe CSV LINES SCENARIO
  kesp-probe's --csv --raw output and the counter lines (C|PID|NAME|VALUE)
  of the same run with --atrace: one group of counters a sample, in the
  library's order, carrying that sample's values; the driver's temperature
  and headroom those of a row of SCENARIO, the replay's.
Usage: counter_lines.py bindings LINES PROGRAMS EXPECTED
  the lines of PROGRAMS processes that traced readings without a trend:
  each process's groups, a run of like groups taken as one, are EXPECTED's
  lines of "score status source temperature headroom".
Prints one line a fault; exits 1 on any, 2 on bad arguments."""
import csv
import decimal
import re
import sys

from kesp_tools import recording as r

NAMES = [r.SCORE_TRACK + " " + r.SCORE_COLUMN, r.SCORE_TRACK + " " + r.STATUS_COLUMN,
         r.SCORE_TRACK + " " + r.SOURCE_COLUMN, r.TEMPERATURE_TRACK + " " + r.TEMPERATURE_COLUMN,
         r.SCORE_TRACK + " " + r.HEADROOM_KEY, r.SCORE_TRACK + " " + r.SECONDS_LEFT_COLUMN]
LINE = re.compile(r"C\|([0-9]+)\|([^|\n]+)\|(-?[0-9]+)")


def groups(path, size, faults):
    """The lines, by process, in groups of `size` counters, as values."""
    by_pid = {}
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            match = LINE.fullmatch(line.rstrip("\n"))
            if not match or not line.endswith("\n"):
                faults.append("%s:%d: not a whole counter line: %r" % (path, number, line))
                continue
            by_pid.setdefault(match[1], []).append((match[2], int(match[3])))
    result = {}
    for pid, counters in by_pid.items():
        if len(counters) % size:
            faults.append("process %s: %d counters, not whole groups of %d" % (pid, len(counters), size))
        cut = [counters[at:at + size] for at in range(0, len(counters) - size + 1, size)]
        for group in cut:
            if [name for name, _ in group] != NAMES[:size]:
                faults.append("process %s: counters %s, not %s" % (pid, [n for n, _ in group], NAMES[:size]))
                break
        result[pid] = [tuple(value for _, value in group) for group in cut]
    return result


def check_probe(samples_path, lines_path, scenario_path, faults):
    with open(samples_path, encoding="utf-8") as samples:
        rows = list(csv.DictReader(samples))
    with open(scenario_path, encoding="utf-8") as scenario:
        rows_replayed = csv.DictReader(line for line in scenario if not line.startswith("#"))
        replayed = {(int(row["temperature"]), int(row["limit"]) - int(row["temperature"]))
                    for row in rows_replayed
                    if re.fullmatch(r"-?[0-9]+", row["temperature"]) and re.fullmatch(r"-?[0-9]+", row["limit"])}
    traced = groups(lines_path, len(NAMES), faults)
    if len(traced) != 1:
        faults.append("%d processes traced, not the probe alone" % len(traced))
        return
    traced = next(iter(traced.values()))
    if len(traced) != len(rows):
        faults.append("%d groups of counters for %d samples" % (len(traced), len(rows)))
    for at, (row, group) in enumerate(zip(rows, traced), 1):
        left = row[r.SECONDS_LEFT_COLUMN]
        expected = (int(row[r.SCORE_COLUMN]), r.STATUS_WORDS.index(row[r.STATUS_COLUMN]),
                    r.SOURCE_WORDS.index(row[r.SOURCE_COLUMN]),
                    int(decimal.Decimal(left) * 1000) if left else -1)
        got = (group[0], group[1], group[2], group[5])
        if got != expected:
            faults.append("sample %d: score, status, source, seconds left %s, traced %s" % (at, expected, got))
        reading = expected[1] == r.STATUS_WORDS.index("reading")
        driver = expected[2] == r.SOURCE_WORDS.index("driver")
        if reading and driver and (group[3], group[4]) not in replayed:
            faults.append("sample %d: temperature and headroom %s, of no row replayed" % (at, group[3:5]))
        if not reading and group[4] != 0:
            faults.append("sample %d: a headroom of %d without a reading" % (at, group[4]))


def check_bindings(lines_path, programs, expected_path, faults):
    with open(expected_path, encoding="utf-8") as expected_file:
        expected = [tuple(int(word) for word in line.split()) for line in expected_file if line.strip()]
    traced = groups(lines_path, len(NAMES) - 1, faults)
    if len(traced) != programs:
        faults.append("%d processes traced, not %d" % (len(traced), programs))
    for pid, found in sorted(traced.items()):
        runs = [group for at, group in enumerate(found) if at == 0 or found[at - 1] != group]
        if runs != expected:
            faults.append("process %s traced %s, not %s" % (pid, runs, expected))


def main(argv):
    faults = []
    if len(argv) == 5 and argv[1] == "probe":
        check_probe(argv[2], argv[3], argv[4], faults)
    elif len(argv) == 5 and argv[1] == "bindings" and argv[3].isdigit():
        check_bindings(argv[2], int(argv[3]), argv[4], faults)
    elif len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0
    else:
        print("usage: counter_lines.py probe CSV LINES SCENARIO | bindings LINES PROGRAMS EXPECTED",
              file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
