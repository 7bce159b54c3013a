# SPDX-License-Identifier: Apache-2.0
"""The sample governor's rate changes on a driver replay and on the
equivalent platform-headroom replay (kesp_governor_times' files): the same
rates in the same order, each change on the platform within LAG_MS of the
driver's (the sources ask the platform at most once a period, and the trend
takes a few periods more to see a rise in values that move so seldom), plus
a margin for the two runs' scheduling. On the way from one rate to the
next, either run may hold a rate between them for less than LAG_MS (the
trend firms up over a few readings, the platform's over a few periods):
such a step is passed over, and printed.

usage: compare_governor_times.py DRIVER PLATFORM LAG_MS MARGIN_MS
Prints both runs' changes; exit 0 when they agree, 1 when not."""
import sys


def changes(path):
    with open(path, encoding="utf-8") as lines:
        return [tuple(int(word) for word in line.split()) for line in lines if line.strip()]


def passed_over(changes_, lag):
    """The changes without any that the next replaces within `lag` ms on
    the way from the previous rate to the next one's."""
    kept = []
    for i, (at, rate) in enumerate(changes_):
        if kept and i + 1 < len(changes_):
            later, after = changes_[i + 1]
            before = kept[-1][1]
            if later - at < lag and min(before, after) < rate < max(before, after):
                continue
        kept.append((at, rate))
    return kept


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0
    if len(argv) != 5 or not all(arg.isdigit() for arg in argv[3:]):
        print("compare_governor_times.py: expected DRIVER PLATFORM LAG_MS MARGIN_MS "
              "(see --help)", file=sys.stderr)
        return 2
    driver, platform = changes(argv[1]), changes(argv[2])
    lag, margin = int(argv[3]), int(argv[4])
    print("driver:   " + " ".join("%d ms->%d" % change for change in driver))
    print("platform: " + " ".join("%d ms->%d" % change for change in platform))
    for name, run in (("driver", driver), ("platform", platform)):
        steps = passed_over(run, lag)
        if steps != run:
            print("passed over on the %s's way: " % name + " ".join(
                "%d ms->%d" % change for change in run if change not in steps))
            run[:] = steps
    if [rate for _, rate in driver] != [rate for _, rate in platform]:
        print("the rates differ")
        return 1
    late = [p - d for (d, _), (p, _) in zip(driver, platform)]
    print("platform later by (ms): " + " ".join(str(x) for x in late))
    wrong = [x for x in late if abs(x) > lag + margin]
    if wrong:
        print("%d changes more than %d ms apart" % (len(wrong), lag + margin))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
