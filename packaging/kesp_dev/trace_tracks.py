# SPDX-License-Identifier: Apache-2.0
"""Draws the system trace's counter tracks of one process as an SVG picture,
from its counter lines (C|PID|NAME|VALUE, as the stand-in libandroid.so of
kesp-simulate --atrace writes them): one track a counter, stacked as a trace
viewer shows them, each value held until the next, one sample a group of
counters.

Usage: packaging/py trace_tracks LINES SVG SECONDS_A_SAMPLE
  LINES             the counter lines of one process
  SVG               the picture to write
  SECONDS_A_SAMPLE  the time a sample stands for, for the time axis"""
import argparse
import re
import sys
from xml.sax.saxutils import escape

from kesp_dev import cli

LINE = re.compile(r"C\|[0-9]+\|([^|\n]+)\|(-?[0-9]+)")
WIDTH, TRACK, GAP, LEFT, RIGHT, TOP = 860, 46, 14, 170, 20, 16


def tracks_of(text):
    """The counters by name, in the order met, each a list of its values."""
    tracks = {}
    for line in text.splitlines():
        match = LINE.fullmatch(line)
        if match is None:
            raise ValueError("not a counter line: %r" % line[:80])
        tracks.setdefault(match[1], []).append(int(match[2]))
    if not tracks:
        raise ValueError("no counter lines")
    return tracks


def svg(tracks, seconds):
    count = max(len(values) for values in tracks.values())
    plot = WIDTH - LEFT - RIGHT
    height = TOP + len(tracks) * (TRACK + GAP) + 30
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" '
           'font-size="12">' % (WIDTH, height),
           '<rect width="100%" height="100%" fill="white"/>']
    for at, (name, values) in enumerate(tracks.items()):
        top = TOP + at * (TRACK + GAP)
        low, high = min(values), max(values)
        span = (high - low) or 1
        points = []
        for index, value in enumerate(values):
            y = top + TRACK - (value - low) * TRACK / span
            for x in (LEFT + index * plot / count, LEFT + (index + 1) * plot / count):
                points.append("%.1f,%.1f" % (x, y))
        out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="#f3f5f8"/>' % (LEFT, top, plot, TRACK))
        out.append('<polyline fill="none" stroke="#2a62b8" stroke-width="1.5" points="%s"/>' % " ".join(points))
        out.append('<text x="8" y="%d">%s</text>' % (top + TRACK / 2 + 4, escape(name)))
        out.append('<text x="%d" y="%d" font-size="10" fill="#555" text-anchor="end">%d</text>'
                   % (LEFT - 4, top + 9, high))
        out.append('<text x="%d" y="%d" font-size="10" fill="#555" text-anchor="end">%d</text>'
                   % (LEFT - 4, top + TRACK, low))
    axis = TOP + len(tracks) * (TRACK + GAP) + 4
    total = count * seconds
    step = next(s for s in (1, 2, 5, 10, 20, 30, 60, 120, 300, 600) if total / s <= 10)
    tick = 0
    while tick <= total:
        x = LEFT + tick / total * plot
        out.append('<text x="%.1f" y="%d" font-size="10" fill="#555" text-anchor="middle">%g s</text>'
                   % (x, axis + 10, tick))
        tick += step
    out.append("</svg>")
    return "\n".join(out) + "\n"


def seconds_a_sample(text):
    try:
        seconds = float(text)
    except ValueError:
        seconds = -1.0
    if not 0 < seconds < 1e6:
        raise argparse.ArgumentTypeError("not a number of seconds above 0: %s" % text)
    return seconds


def main():
    parser = cli.ArgumentParser(prog="trace_tracks", description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("lines")
    parser.add_argument("svg")
    parser.add_argument("seconds", type=seconds_a_sample)
    args = parser.parse_args()
    try:
        with open(args.lines, encoding="utf-8") as lines:
            tracks = tracks_of(lines.read())
        with open(args.svg, "w", encoding="utf-8") as picture:
            picture.write(svg(tracks, args.seconds))
    except (OSError, ValueError) as error:
        print("trace_tracks: %s" % cli.one_line(error), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
