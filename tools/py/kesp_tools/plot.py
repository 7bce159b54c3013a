#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Draws a kesp-probe recording as an SVG picture with gnuplot.

usage: scripts/plot [--title TEXT] [--speed X] [--start S] RECORDING OUT.svg

RECORDING is what `kesp-probe --watch MS --csv [--raw]` printed, a JSON trace
from `kesp-probe --watch MS --trace FILE` (also one cut off anywhere: a probe
that died, a device that rebooted), or a scenario written by hand in the CSV;
it is read by the rules every reader of the formats follows
(docs/recording-format.md), from a regular file or a pipe of at most 1 GiB.
The picture shows the score over time and, below it on an axis of its own,
the temperature and the limit where the recording has them, taken to be in
millidegrees Celsius, the driver's unit on the devices the library is for
(readings that look like degrees get a warning). Each is drawn as steps, as
an entry holds a reading until the next (a replay each row). A recording
without a score, a scenario, is given the score of its readings by the
library's bands (lib/core/include/kesp_core/score_bands.h).
A sample without a reading is marked by its status, and the lines break
there. Where the recording has them (version 4), the source of each sample
is a band along the top of the score's axes, a colour a source; the
platform's status (-1 to 6) is a line beside the score; and the platform's
headroom (1.0 at its SEVERE threshold) a line on an axis of its own, right
of the temperature's.

options:
  --title TEXT  the picture's title (default: the recording's file name), drawn
                as its text: a control character shows as \\xNN
  --speed X     the recording is of a replay X times faster than its scenario:
                the time axis shows the scenario's time, and the title says so
  --start S     the recording's first sample was taken S seconds into the
                scenario (its time, 0 or more): the time axis starts there, on
                the scenario's clock
  --help        print this help

Exit status: 0 when the picture is written, 2 for a bad argument, a recording
that cannot be read or is out of format, or a picture that cannot be written
where asked (one line, before drawing), 1 when drawing fails, 128 + N when
signal N interrupts it. Whatever fails, OUT is left as it was and no temporary
file remains. OUT is replaced only when it is a regular file that may be
written, or made when it is not there; a symbolic link to such a file is
written through, the link kept. Anything else (a directory, a device, a FIFO,
a read-only file, a link to none of these) is refused and left as it was.
"""
import array
import math
import os
import signal
import stat
import subprocess
import sys
import tempfile

# The formats' reader, with the rules every reader follows.
from kesp_tools import bands, recording

SERIES = ("score", "temperature", "limit", "seconds_left", "platform_headroom",
          "platform_status")
# What is drawn of each series: at most four points (the first, the last,
# the least and the greatest) in each of this many columns of the time
# axis, more than the picture's plot area has pixels. A recording of any
# length so gives a picture of a few hundred kilobytes at most.
COLUMNS = 1000
GAP = float("nan")  # where a series has no reading: its line breaks there


def shown(name):
    """A name as an error line shows it, on one line."""
    return recording.echoed(name, recording.NAME_MOST)


class Refused(Exception):
    """A picture that cannot be written where asked."""


class Stopped(BaseException):
    """A signal interrupted the drawing."""

    def __init__(self, number):
        super().__init__(number)
        self.number = number


def on_signal(number, _frame):
    raise Stopped(number)


class Series:
    """One series' points, kept compact: a recording may hold millions. A
    value of GAP is a sample without a reading."""

    def __init__(self):
        self.times = array.array("d")
        self.values = array.array("d")
        self.derived = False  # the score: from the readings, by the bands

    def add(self, time, value):
        self.times.append(time)
        self.values.append(value)

    def __len__(self):
        return sum(1 for value in self.values if value == value)


def series_of(read, speed=1.0, start=0.0):
    """The series to draw of a recording: the score, the temperature and the
    limit, with a gap where a sample has none; and the samples without a
    reading, by their status's word; and the samples of each source, by its
    word."""
    series = {name: Series() for name in SERIES}
    marks = {}
    sources = {}
    # The platform's columns are drawn only where the recording holds them,
    # with a gap where a sample has none, as the entries are.
    has_headroom = bool(read.platform_headroom_texts)
    has_platform_status = any(status != recording.NONE for status in read.platform_statuses)
    entries = (read.sensor, read.limit)
    # Where the recording holds no status, an entry that was missing or
    # refused to open says there was no reading, when the recording has the
    # entries at all.
    recorded = any(kind != recording.MISSING for entry in entries for kind in entry.kinds)
    # A recording without a score, a scenario, gets the score of its
    # readings by the library's bands; a sample without both has none.
    derived = all(score == recording.NONE for score in read.scores)
    series["score"].derived = derived
    for row, time_ns in enumerate(read.times):
        time = time_ns / 1e9 * speed + start
        status = read.statuses[row]
        if status == recording.NONE and recorded:
            for entry in entries:
                if entry.kinds[row] in (recording.MISSING, recording.UNOPENABLE):
                    status = (recording.STATUS_WORDS.index("missing")
                              if entry.kinds[row] == recording.MISSING
                              else recording.STATUS_WORDS.index("unopenable"))
                    break
        without = status not in (recording.NONE, 0)
        if without:
            marks.setdefault(recording.STATUS_WORDS[status], array.array("d")).append(time)
        score = read.scores[row]
        if derived:
            readings = [entry.values[row] for entry in entries
                        if entry.kinds[row] == recording.READING and entry.values[row] >= 0]
            score = bands.score_of(*readings) if len(readings) == 2 else GAP
            series["score"].add(time, score)
        elif score != recording.NONE:
            series["score"].add(time, GAP if without else score)
        left = read.seconds_left[row]
        if left >= 0 or series["seconds_left"].times:
            # In the scenario's seconds, as the time axis is.
            series["seconds_left"].add(time, left / 1e9 * speed if left >= 0 else GAP)
        for name, entry in (("temperature", read.sensor), ("limit", read.limit)):
            reading = entry.kinds[row] == recording.READING
            if reading or recorded:
                series[name].add(time, entry.values[row] if reading else GAP)
        if has_headroom:
            series["platform_headroom"].add(time, read.platform_headrooms[row])
        if has_platform_status:
            status = read.platform_statuses[row]
            series["platform_status"].add(time, GAP if status == recording.NONE else status)
        source = read.sources[row]
        if source != recording.NONE:
            sources.setdefault(recording.SOURCE_WORDS[source], array.array("d")).append(time)
    return series, marks, sources


def thinned(series, first, last):
    """The points of a series to draw, in time order, a gap (GAP) kept where
    the series has one."""
    points = zip(series.times, series.values)
    if len(series.times) <= 4 * COLUMNS:
        return sorted(points, key=lambda point: point[0])
    width = (last - first) / COLUMNS or 1.0
    columns = [None] * COLUMNS
    gaps = [None] * COLUMNS
    for time, value in points:
        at = min(int((time - first) / width), COLUMNS - 1)
        if value != value:
            if gaps[at] is None:
                gaps[at] = (time, value)
            continue
        kept = columns[at]
        if kept is None:
            columns[at] = [(time, value)] * 4
            continue
        if time < kept[0][0]:
            kept[0] = (time, value)
        if time >= kept[1][0]:
            kept[1] = (time, value)
        if value < kept[2][1]:
            kept[2] = (time, value)
        if value > kept[3][1]:
            kept[3] = (time, value)
    kept = {point for points in columns if points for point in points}
    return sorted(list(kept) + [gap for gap in gaps if gap], key=lambda point: point[0])


def time_unit(last):
    """Seconds, minutes or hours, whichever keeps the axis readable."""
    for unit, seconds in (("h", 3600), ("min", 60)):
        if last >= 10 * seconds:
            return unit, seconds
    return "s", 1


def datablock(name, points, scale, divide):
    """A datablock of the points, a blank line (which breaks a line) at each
    gap."""
    lines = ["" if value != value else "%.6f %.6g" % (t / scale, value / divide)
             for t, value in points]
    return "$%s << EOD\n%s\nEOD\n" % (name, "\n".join(lines))


# The colour of each source's band, by the source's number (kesp_read.h):
# none, the driver, the platform's headroom, its status, a zone; a source
# of a later version is black.
SOURCE_COLOURS = ("#adb5bd", "#1f5fbf", "#e8590c", "#f59f00", "#7048e8")

# How each status without a reading is marked: a point type of gnuplot's.
MARKS = {"missing": 6, "refused": 4, "unopenable": 8, "unreadable": 10, "no_number": 12,
         "out_of_range": 14, "negative": 2}


def colour_of(source):
    number = recording.SOURCE_WORDS.index(source)
    return SOURCE_COLOURS[number] if number < len(SOURCE_COLOURS) else "#000000"


def gnuplot_string(text):
    """`text` as a gnuplot string that holds it as data: single-quoted, in
    which gnuplot runs no backquoted command and reads no escape, with each
    quote doubled; a control character, which would end the script's line,
    is written as \\xNN, as an error line writes it."""
    shown = "".join("\\x%02X" % ord(c) if ord(c) < 0x20 or ord(c) == 0x7F else c for c in text)
    return "'%s'" % shown.replace("'", "''")


def gnuplot_script(series, marks, title, speed=1.0, sources=None, start=None):
    """The script that draws the picture onto gnuplot's standard output: no
    path is in it, and the title only as gnuplot_string() holds it."""
    sources = sources or {}
    drawn = [s for s in series.values() if s.times] + [
        type("Marks", (), {"times": times})()
        for times in list(marks.values()) + list(sources.values())]
    first = min(min(s.times) for s in drawn)
    last = max(max(s.times) for s in drawn)
    unit, scale = time_unit(last)
    if start is not None:
        xlabel = "time into the scenario (%s%s)" % (
            unit, "; replayed %g× faster" % speed if speed != 1 else "")
    elif speed != 1:
        xlabel = "time since the first sample, in the scenario's time (%s; replayed %s× faster)" % (
            unit, "%g" % speed)
    else:
        xlabel = "time since the first sample (%s)" % unit
    has_score = (bool(series["score"].times) or bool(marks) or bool(sources)
                 or bool(series["platform_status"]))
    has_heat = (bool(series["temperature"]) or bool(series["limit"])
                or bool(series["platform_headroom"]))
    if not has_score and series["seconds_left"]:
        has_score = True
    script = [
        "set encoding utf8",
        'set terminal svg size 1040,%d dynamic font "sans,13" background "white"'
        % (640 if has_score and has_heat else 480),
        "set output",
        "set multiplot title %s noenhanced" % gnuplot_string(title),
        "set grid xtics ytics",
        "set lmargin at screen 0.10",
        "set rmargin at screen 0.72",
    ]
    if last == first:
        # One moment alone: an axis around it, on which its point shows.
        script.append("set xrange [%.6f:%.6f]" % (first / scale - 1, first / scale + 1))
    else:
        script.append("set xrange [%.6f:%.6f]" % (first / scale, last / scale))
    blocks = []

    def plotted(name, divide, style, axes="", title=None):
        points = thinned(series[name], first, last)
        blocks.append(datablock(name, points, scale, divide))
        how = "points pt 7 ps 1.2" if len([p for p in points if p[1] == p[1]]) == 1 else style
        return '$%s using 1:2%s with %s title "%s"' % (name, axes, how, title or name)

    def at_times(block, times, height):
        """A datablock of `times` at `height`, one a column of the axis."""
        kept = sorted({min(int((t - first) / ((last - first) / COLUMNS or 1.0)),
                           COLUMNS - 1): t for t in times}.values())
        blocks.append("$%s << EOD\n%s\nEOD\n" % (
            block, "\n".join("%.6f %s" % (t / scale, height) for t in kept)))

    panels = []
    if has_score:
        plots = []
        if series["score"].times:
            plots.append(plotted("score", 1, 'steps lw 2 lc rgb "#1f5fbf"',
                                 title="score (from the bands)" if series["score"].derived
                                 else None))
        if series["platform_status"]:
            plots.append(plotted("platform_status", 1, 'steps lw 1.5 dt 3 lc rgb "#f59f00"',
                                 title="platform status (-1 to 6)"))
        for word, times in sorted(marks.items()):
            at_times("marks_" + word, times, "-2.2")
            plots.append('$marks_%s using 1:2 with points pt %d ps 0.9 lc rgb "#555555" '
                         'title "no reading: %s"' % (word, MARKS.get(word, 1), word))
        # The source as a band along the top, a colour a source.
        for word, times in sorted(sources.items()):
            at_times("source_" + word, times, "9.3")
            plots.append('$source_%s using 1:2 with points pt 5 ps 0.5 lc rgb "%s" '
                         'title "source: %s"' % (word, colour_of(word), word))
        settings = ['set ylabel "score (-2 to 9)"',
                    "set yrange [-2.5:9.5]", "set ytics -2,1,9 nomirror"]
        if series["seconds_left"]:
            # Beside the score, on the right: the trend's seconds left
            # while the temperature rises, none (a gap) otherwise.
            plots.append(plotted("seconds_left", 1, 'lines lw 2 lc rgb "#2f9e44"', " axes x1y2",
                                 "seconds left"))
            settings += ['set y2label "seconds left to the limit (s)"',
                         "set y2range [0:*]", "set y2tics nomirror"]
        panels.append((settings, plots))
    if has_heat:
        plots = []
        settings = ["set yrange [*:*]", "set ytics auto mirror", "unset y2tics", "unset y2label",
                    "set offsets 0, 0, graph 0.08, graph 0.08"]
        heat = bool(series["temperature"]) or bool(series["limit"])
        if series["temperature"]:
            # Steps, as an entry holds each reading until the next one (a
            # replay each row until the next).
            plots.append(plotted("temperature", 1000, 'steps lw 2 lc rgb "#d9480f"'))
        if series["limit"]:
            plots.append(plotted("limit", 1000, 'steps lw 2 dt 2 lc rgb "#7a1f1f"'))
        if heat:
            settings.insert(0, 'set ylabel "temperature, limit (°C)"')
        else:
            settings.insert(0, 'set ylabel "platform headroom"')
        if series["platform_headroom"]:
            # Right of the temperature, on an axis of its own: the platform
            # gives no temperature, only how near its SEVERE threshold it is.
            plots.append(plotted("platform_headroom", 1, 'lines lw 2 lc rgb "#e8590c"',
                                 " axes x1y2" if heat else "", "platform headroom"))
            if heat:
                settings = ["set y2label \"platform headroom (1.0: SEVERE)\"", "set y2range [0:*]",
                            "set y2tics nomirror"] + [line for line in settings
                                                      if "y2" not in line and "ytics" not in line]
                settings.append("set ytics auto nomirror")
        panels.append((settings, plots))
    body = []
    tops = [0.93, 0.36] if len(panels) == 2 else [0.90]
    bottoms = [0.40, 0.11] if len(panels) == 2 else [0.15]
    for index, (settings, plots) in enumerate(panels):
        lowest = index == len(panels) - 1
        body += settings + [
            "set tmargin at screen %.2f" % tops[index],
            # The key right of the axes, the right-hand one's labels included.
            "set key at screen 0.81, screen %.2f top left vertical Left reverse noenhanced"
            % tops[index],
            "set bmargin at screen %.2f" % bottoms[index],
            'set xlabel "%s"' % xlabel if lowest else "unset xlabel",
            "set format x" if lowest else 'set format x ""',
            "plot " + ", ".join(plots),
        ]
    return ("\n".join(script) + "\n" + "".join(blocks) + "\n".join(body)
            + "\nunset multiplot\n")


def same_file(one, other):
    try:
        return os.path.samefile(one, other)
    except OSError:
        return False


def destination(output):
    """The file that the picture takes the place of: OUT, or the file a
    symbolic link at OUT leads to; and its status, None when there is none."""
    try:
        status = os.lstat(output)
        target = output
        if stat.S_ISLNK(status.st_mode):
            target = os.path.realpath(output)
            try:
                status = os.stat(target)
            except FileNotFoundError:
                raise Refused("it is a symbolic link to nothing") from None
    except FileNotFoundError:
        return output, None
    except OSError as error:
        raise Refused(error.strerror or str(error)) from None
    if stat.S_ISDIR(status.st_mode):
        raise Refused("it is a directory")
    if not stat.S_ISREG(status.st_mode):
        raise Refused("it is not a regular file")
    if not status.st_mode & 0o222 or not os.access(target, os.W_OK):
        raise Refused("it is read-only")
    return target, status


def stage(source, output):
    """A temporary file beside the destination, which the picture is drawn
    into and then renamed over it, so that a failure leaves no half-written
    picture; made once the recording has been read, so that nothing is left
    behind while a slow pipe is read."""
    target, _ = destination(output)
    directory = os.path.dirname(os.path.abspath(target))
    try:
        handle, staged = tempfile.mkstemp(prefix=".plot-", suffix=".svg", dir=directory)
    except OSError as error:
        raise Refused(error.strerror or str(error)) from None
    os.close(handle)
    return staged


def check_destination(source, output):
    """Refuses, before the recording is read, a destination that cannot be
    written or is the recording itself."""
    target, _ = destination(output)
    if same_file(source, target):
        raise Refused("it is the recording itself, %s" % shown(source))


def put_in_place(staged, output):
    """Renames the picture over the destination, as it is now: with the mode
    of the file it replaces, through a link to it."""
    target, status = destination(output)
    os.chmod(staged, stat.S_IMODE(status.st_mode) if status else 0o644)
    os.replace(staged, target)


def draw(script, staged):
    """Runs gnuplot, its standard output the staged picture; returns its
    complaint when it fails, else None."""
    with open(staged, "wb") as picture:
        child = subprocess.Popen(["gnuplot"], stdin=subprocess.PIPE, stdout=picture,
                                 stderr=subprocess.PIPE, text=True)
    try:
        _, errors = child.communicate(script)
    except BaseException:
        child.kill()
        child.wait()
        raise
    if child.returncode == 0:
        return None
    lines = [line for line in errors.splitlines() if line.strip()]
    return lines[-1].strip() if lines else "exit status %d" % child.returncode


def plot(source, output, title=None, speed=1.0, start=None):
    staged = None
    try:
        try:
            check_destination(source, output)
        except Refused as error:
            print("plot: cannot write %s: %s" % (shown(output), error), file=sys.stderr)
            return 2
        try:
            read = recording.read(source)
        except recording.Refused as error:
            print("plot: cannot read %s%s: %s" % (shown(error.name), ":%d" % error.line if error.line > 0
                                                 else "", error.why), file=sys.stderr)
            return 2
        warning = recording.degrees_warning(read, source)
        if warning:
            print("plot: warning: %s" % warning, file=sys.stderr)
        series, marks, sources = series_of(read, speed, start or 0.0)
        if not any(s.times for s in series.values()) and not marks and not sources:
            print("plot: cannot read %s: it holds no score, temperature or limit to draw"
                  % shown(source), file=sys.stderr)
            return 2
        if title is None:
            title = os.path.basename(source)
        if speed != 1:
            title += " (replayed %g× faster)" % speed
        try:
            staged = stage(source, output)
        except Refused as error:
            print("plot: cannot write %s: %s" % (shown(output), error), file=sys.stderr)
            return 2
        problem = draw(gnuplot_script(series, marks, title, speed, sources, start), staged)
        if problem is not None:
            print("plot: gnuplot failed drawing %s: %s" % (shown(output), shown(problem)),
                  file=sys.stderr)
            return 1
        try:
            put_in_place(staged, output)
        except Refused as error:
            print("plot: cannot write %s: %s" % (shown(output), error), file=sys.stderr)
            return 2
        except OSError as error:
            print("plot: cannot write %s: %s" % (shown(output), error.strerror or error),
                  file=sys.stderr)
            return 1
        staged = None
        return 0
    except (Stopped, KeyboardInterrupt) as stop:
        number = stop.number if isinstance(stop, Stopped) else signal.SIGINT
        print("plot: interrupted by %s; %s left as it was" % (signal.Signals(number).name,
                                                             shown(output)),
              file=sys.stderr)
        return 128 + number
    finally:
        # No second signal may cut the cleaning up short.
        signal.pthread_sigmask(signal.SIG_BLOCK, STOP_SIGNALS)
        if staged is not None and os.path.exists(staged):
            os.unlink(staged)


# The signals that end the drawing cleanly: each that ends a process by
# default and may be caught.
STOP_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGALRM,
                signal.SIGUSR1, signal.SIGUSR2, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU)
USAGE = "usage: scripts/plot [--title TEXT] [--speed X] [--start S] RECORDING OUT.svg"


def arguments(argv):
    """(title, speed, start, recording, picture); raises ValueError with the
    one line that refuses them."""
    title, speed, start, positional = None, 1.0, None, []
    at = 1
    while at < len(argv):
        word = argv[at]
        if word in ("--title", "--speed", "--start"):
            if at + 1 >= len(argv):
                raise ValueError("%s needs a value" % word)
            value = argv[at + 1]
            if word == "--title":
                title = value
            elif word == "--start":
                try:
                    start = float(value)
                except ValueError:
                    start = float("nan")
                if not math.isfinite(start) or start < 0 or start > 1e12:
                    raise ValueError("--start needs a number of seconds, 0 or more, got: %s"
                                     % shown(value))
            else:
                try:
                    speed = float(value)
                except ValueError:
                    speed = float("nan")
                if not math.isfinite(speed) or speed <= 0 or speed > 1e6:
                    raise ValueError("--speed needs a number above 0, got: %s" % shown(value))
            at += 2
            continue
        if word == "--":
            positional += argv[at + 1:]
            break
        if word.startswith("-") and len(word) > 1:
            raise ValueError("unknown option: %s" % shown(word))
        positional.append(word)
        at += 1
    if len(positional) != 2:
        raise ValueError(USAGE)
    return title, speed, start, positional[0], positional[1]


def main(argv):
    if {"--help", "-h"} & set(argv[1:argv.index("--") if "--" in argv else len(argv)]):
        print(__doc__.strip())
        return 0
    # A stop signal ends the drawing cleanly, unless it was ignored when
    # the script started, as under nohup.
    for number in STOP_SIGNALS:
        if signal.getsignal(number) != signal.SIG_IGN:
            signal.signal(number, on_signal)
    try:
        title, speed, start, source, output = arguments(argv)
    except ValueError as error:
        line = str(error)
        print(line if line == USAGE else "plot: %s (scripts/plot --help)" % line,
              file=sys.stderr)
        return 2
    if not any(os.access(os.path.join(directory, "gnuplot"), os.X_OK)
               for directory in os.environ.get("PATH", "").split(os.pathsep) if directory):
        print("plot: gnuplot is not installed (scripts/install-deps installs it)",
              file=sys.stderr)
        return 1
    return plot(source, output, title, speed, start)


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (Stopped, KeyboardInterrupt) as stop:
        sys.exit(128 + (stop.number if isinstance(stop, Stopped) else signal.SIGINT))
