#!/usr/bin/env python3
"""Draws a kesp-probe recording as an SVG picture with gnuplot.

usage: scripts/plot TRACE OUT.svg

TRACE is what `kesp-probe --watch MS --csv [--raw]` printed, or a JSON trace
from `kesp-probe --watch MS --trace FILE`, also one cut off anywhere (a probe
that died, a device that rebooted). The picture shows the score over time
and, where the recording has them, the temperature and the limit, which are
taken to be in millidegrees Celsius, the driver's unit on the devices the
library is for. docs/recording-format.md describes both formats.

Exit status: 0 when the picture is written, 2 when the recording cannot be
read or the picture cannot be written where asked (before drawing), 1 when
drawing fails, 128 + N when signal N interrupts it. Whatever fails, OUT is
left as it was and no temporary file remains. OUT is replaced only when it is
a regular file that may be written, or made when it is not there; a symbolic
link to such a file is written through, the link kept. Anything else (a
directory, a device, a FIFO, a read-only file, a link to none of these) is
refused and left as it was.
"""
import array
import csv
import json
import math
import os
import signal
import stat
import subprocess
import sys
import tempfile

# The formats' names, from the one place that holds them.
from kesp_dev import recording

SERIES = ("score", "temperature", "limit")
# The series of each CSV column, and of each counter track: (event name,
# args key) -> series.
COLUMNS_OF = {recording.SCORE_COLUMN: "score", recording.TEMPERATURE_COLUMN: "temperature",
              recording.LIMIT_COLUMN: "limit"}
TRACKS = {(recording.SCORE_TRACK, recording.SCORE_COLUMN): "score",
          (recording.TEMPERATURE_TRACK, recording.TEMPERATURE_COLUMN): "temperature",
          (recording.LIMIT_TRACK, recording.LIMIT_COLUMN): "limit"}
# What is drawn of each series: at most four points (the first, the last,
# the least and the greatest) in each of this many columns of the time
# axis, more than the picture's plot area has pixels. A recording of any
# length so gives a picture of a few hundred kilobytes at most.
COLUMNS = 1000
CHUNK = 1 << 20  # of a trace read at a time


class Refused(Exception):
    """A recording that cannot be read or a picture that cannot be written."""


class Stopped(BaseException):
    """A signal interrupted the drawing."""

    def __init__(self, number):
        super().__init__(number)
        self.number = number


def on_signal(number, _frame):
    raise Stopped(number)


class Series:
    """One series' points, kept compact: a recording may hold millions."""

    def __init__(self):
        self.times = array.array("d")
        self.values = array.array("d")

    def add(self, time, value):
        self.times.append(time)
        self.values.append(value)

    def __len__(self):
        return len(self.times)


def number(value):
    """Whether a JSON value is a finite number (true and false are not)."""
    return (isinstance(value, (int, float)) and not isinstance(value, bool)
            and math.isfinite(value))


def take_event(series, event, index):
    if not isinstance(event, dict) or event.get("ph") != "C":
        return
    args = event.get("args")
    if not isinstance(args, dict):
        raise Refused("event %d: a counter event whose args is not an object" % index)
    for key, value in args.items():
        name = TRACKS.get((event.get("name"), key))
        if name is None:
            continue
        if not number(event.get("ts")):
            raise Refused("event %d: its time stamp is not a number" % index)
        if not number(value):
            raise Refused("event %d: its %s is not a number" % (index, name))
        series[name].add(event["ts"] / 1e6, value)


def events_of_array(file, text):
    """Each event of a JSON array read in chunks from `file`, `text` being
    what was read of it already; of an array cut off anywhere, each event up
    to the first that is cut."""
    decoder = json.JSONDecoder()
    at = text.index("[") + 1
    ended = False
    while True:
        while at < len(text) and text[at] in " \t\r\n,":
            at += 1
        if at < len(text) and text[at] == "]":
            return
        if at < len(text):
            try:
                event, at = decoder.raw_decode(text, at)
            except ValueError:
                if ended:
                    return
            else:
                yield event
                continue
        if ended:
            return
        more = file.read(CHUNK)
        ended = not more
        text = text[at:] + more
        at = 0


def read_trace(file, text):
    series = {name: Series() for name in SERIES}
    try:
        if text.lstrip().startswith("{"):
            document = json.loads(text + file.read())
            if not isinstance(document, dict) or not isinstance(
                    document.get("traceEvents", []), list):
                raise Refused("a JSON document that is not a trace")
            events = document.get("traceEvents", [])
        else:
            events = events_of_array(file, text)
        for index, event in enumerate(events):
            take_event(series, event, index)
    except RecursionError:
        raise Refused("JSON nested too deeply to be a trace") from None
    except ValueError as error:
        raise Refused("not valid JSON: %s" % error) from None
    return series


def read_csv(file, text):
    series = {name: Series() for name in SERIES}
    lines = iter(text.splitlines(keepends=True))
    rows = csv.reader(line for chunk in (lines, file) for line in chunk)
    header = next(rows)
    time, score = recording.TIME_COLUMN, recording.SCORE_COLUMN
    if time not in header or score not in header:
        raise Refused("a CSV header without %s and %s" % (time, score))
    columns = [(name, header.index(column)) for column, name in COLUMNS_OF.items()
               if column in header]
    time_at = header.index(time)
    for row in rows:
        line = rows.line_num
        try:
            seconds = float(row[time_at]) / 1e3
            for name, at in columns:
                if at < len(row) and row[at] != "":
                    series[name].add(seconds, int(row[at]))
                elif name == "score":
                    raise ValueError
        except (ValueError, IndexError):
            raise Refused("line %d: not a sample of %s and %s" % (line, time, score)) from None
        if not math.isfinite(seconds):
            raise Refused("line %d: its time is not a number" % line)
    return series


def read_stream(file):
    """The series of a recording read from a text file."""
    # Read on to a line's end, so that a CSV reader sees whole lines.
    text = file.read(CHUNK) + file.readline()
    start = text.lstrip()[:1]
    if start in ("[", "{"):
        return read_trace(file, text)
    if text.startswith(recording.TIME_COLUMN + ","):
        return read_csv(file, text)
    raise Refused("neither kesp-probe's CSV nor a JSON trace")


def read_recording(path):
    with open(path, encoding="utf-8", errors="replace", newline="") as file:
        return read_stream(file)


def thinned(series, first, last):
    """The points of a series to draw, in time order."""
    points = zip(series.times, series.values)
    if len(series) <= 4 * COLUMNS:
        return sorted(points)
    width = (last - first) / COLUMNS or 1.0
    columns = [None] * COLUMNS
    for time, value in points:
        at = min(int((time - first) / width), COLUMNS - 1)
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
    return sorted({point for kept in columns if kept for point in kept})


def time_unit(last):
    """Seconds, minutes or hours, whichever keeps the axis readable."""
    for unit, seconds in (("h", 3600), ("min", 60)):
        if last >= 10 * seconds:
            return unit, seconds
    return "s", 1


def datablock(name, points, scale, divide):
    lines = ["%.6f %.6g" % (t / scale, value / divide) for t, value in points]
    return "$%s << EOD\n%s\nEOD\n" % (name, "\n".join(lines))


def gnuplot_script(series, title, output):
    drawn = [s for s in series.values() if len(s)]
    first = min(min(s.times) for s in drawn)
    last = max(max(s.times) for s in drawn)
    unit, scale = time_unit(last)
    script = [
        "set encoding utf8",
        'set terminal svg size 960,540 dynamic font "sans,13" background "white"',
        "set output %s" % json.dumps(output),
        "set title %s noenhanced" % json.dumps(title),
        'set xlabel "time since the first sample (%s)"' % unit,
        'set ylabel "score (-2: well above the limit, 9: far below it)"',
        "set yrange [-2.5:9.5]",
        "set ytics -2,1,9 nomirror",
        "set grid xtics ytics",
        "set key outside bottom center horizontal",
    ]
    if last == first:
        # One moment alone: an axis around it, on which its point shows.
        script.append("set xrange [%.6f:%.6f]" % (first / scale - 1, first / scale + 1))
    blocks, plots = [], []

    def draw(name, divide, axes, style):
        points = thinned(series[name], first, last)
        blocks.append(datablock(name, points, scale, divide))
        how = "points pt 7 ps 1.2" if len(points) == 1 else style
        plots.append('$%s using 1:2%s with %s title "%s"' % (name, axes, how, name))

    draw("score", 1, "", 'steps lw 2 lc rgb "#1f5fbf"')
    if series["temperature"] or series["limit"]:
        script += ['set y2label "temperature, limit (°C)"', "set y2tics nomirror"]
        if series["temperature"]:
            draw("temperature", 1000, " axes x1y2", 'lines lw 2 lc rgb "#d9480f"')
        if series["limit"]:
            draw("limit", 1000, " axes x1y2", 'lines lw 2 dt 2 lc rgb "#7a1f1f"')
    return "\n".join(script) + "\n" + "".join(blocks) + "plot " + ", ".join(plots) + "\n"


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
    picture; made first, so that a destination that cannot be written is
    refused before the recording is read."""
    target, _ = destination(output)
    if same_file(source, target):
        raise Refused("it is the recording itself, %s" % source)
    directory = os.path.dirname(os.path.abspath(target))
    try:
        handle, staged = tempfile.mkstemp(prefix=".plot-", suffix=".svg", dir=directory)
    except OSError as error:
        raise Refused(error.strerror or str(error)) from None
    os.close(handle)
    return staged


def put_in_place(staged, output):
    """Renames the picture over the destination, as it is now: with the mode
    of the file it replaces, through a link to it."""
    target, status = destination(output)
    os.chmod(staged, stat.S_IMODE(status.st_mode) if status else 0o644)
    os.replace(staged, target)


def draw(script):
    """Runs gnuplot; returns its complaint when it fails, else None."""
    child = subprocess.Popen(["gnuplot"], stdin=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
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


def plot(source, output):
    staged = None
    try:
        try:
            staged = stage(source, output)
        except Refused as error:
            print("plot: cannot write %s: %s" % (output, error), file=sys.stderr)
            return 2
        try:
            series = read_recording(source)
        except OSError as error:
            print("plot: cannot read %s: %s" % (source, error.strerror or error), file=sys.stderr)
            return 2
        except Refused as error:
            print("plot: cannot read %s: %s" % (source, error), file=sys.stderr)
            return 2
        if not series["score"]:
            print("plot: cannot read %s: it holds no samples" % source, file=sys.stderr)
            return 2
        problem = draw(gnuplot_script(series, os.path.basename(source), staged))
        if problem is not None:
            print("plot: gnuplot failed drawing %s: %s" % (output, problem), file=sys.stderr)
            return 1
        try:
            put_in_place(staged, output)
        except Refused as error:
            print("plot: cannot write %s: %s" % (output, error), file=sys.stderr)
            return 2
        except OSError as error:
            print("plot: cannot write %s: %s" % (output, error.strerror or error),
                  file=sys.stderr)
            return 1
        staged = None
        return 0
    except (Stopped, KeyboardInterrupt) as stop:
        number = stop.number if isinstance(stop, Stopped) else signal.SIGINT
        print("plot: interrupted by %s; %s left as it was" % (signal.Signals(number).name, output),
              file=sys.stderr)
        return 128 + number
    finally:
        # No second signal may cut the cleaning up short.
        signal.pthread_sigmask(signal.SIG_BLOCK, STOP_SIGNALS)
        if staged is not None and os.path.exists(staged):
            os.unlink(staged)


STOP_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def main(argv):
    # A stop signal ends the drawing cleanly, unless it was ignored when
    # the script started, as under nohup.
    for number in STOP_SIGNALS:
        if signal.getsignal(number) != signal.SIG_IGN:
            signal.signal(number, on_signal)
    if len(argv) != 3:
        print("usage: scripts/plot TRACE OUT.svg", file=sys.stderr)
        return 2
    if not any(os.access(os.path.join(directory, "gnuplot"), os.X_OK)
               for directory in os.environ.get("PATH", "").split(os.pathsep) if directory):
        print("plot: gnuplot is not installed (scripts/install-deps installs it)",
              file=sys.stderr)
        return 1
    return plot(argv[1], argv[2])


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (Stopped, KeyboardInterrupt) as stop:
        sys.exit(128 + (stop.number if isinstance(stop, Stopped) else signal.SIGINT))
