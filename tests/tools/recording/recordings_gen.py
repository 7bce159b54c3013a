# SPDX-License-Identifier: Apache-2.0
"""Recordings for the readers' differential test: kesp-probe's CSV and JSON
trace as the probe writes them and as a hand or a fault may change them,
generated from a seed, so that a run is repeated byte for byte.

Each recording starts as one the readers read, then takes up to three
mutations: the hostile inputs that once split the readers (a key twice, an
escape in a name, leading zeros, null, bytes that are not UTF-8, fields of
4,096 bytes and one more, a byte-order mark, text after the array) and
plain damage (a cut, a byte changed, lines swapped or repeated).

usage: recordings_gen.py SEED COUNT DIR   writes COUNT recordings into DIR"""
import os
import random
import sys

from kesp_tools import recording  # tools/py, on PYTHONPATH

_WORDS = recording.STATUS_WORDS
_SOURCES = recording.SOURCE_WORDS
_SCORE, _CPU, _THERMAL = recording.SCORE_TRACK, recording.TEMPERATURE_TRACK, recording.LIMIT_TRACK
_PLATFORM = recording.PLATFORM_TRACK
_HEADROOM, _PLATFORM_STATUS = recording.PLATFORM_HEADROOM_COLUMN, recording.PLATFORM_STATUS_COLUMN
# The platform's headrooms and statuses: what the probe writes, and their
# neighbours past the readers' bounds (negative, infinite, past a double).
_HEADROOMS = ["0.85", "0", "1", "1.25", ".5", "5.", "10", "-0.5", "-0", "inf", "nan", "1e-3",
              "1" + "0" * 400, "0." + "0" * 400 + "1", "0.8500000000000000000001"]
_PLATFORM_STATUSES = ["-1", "0", "2", "6", "-2", "7", "1.0", "01"]

# Text that is a field or a name of at most, or just past, the bound, in
# one-, two-, three- and four-byte characters.
_BOUND = recording.MAX_FIELD


def _long_text(rng):
    char = rng.choice(["a", "\u00e9", "\u20ac", "\U0001F600"])
    size = len(char.encode())
    count = _BOUND // size + rng.choice([-1, 0, 1])
    return char * max(count, 1) + "a" * rng.choice([0, 0, 1, 2])


_BAD_UTF8 = [b"\xff", b"\xc0\x80", b"\xed\xa0\x80", b"\xf5\x80\x80\x80", b"\xe2\x82", b"\x80",
             b"\xf4\x90\x80\x80", b"\xe0\x9f\xbf", b"\xc3"]
_MARKS = [b"\xef\xbb\xbf", b"\xff\xfe", b"\xfe\xff", b"\xff\xfe\x00\x00", b"\x00\x00\xfe\xff"]
_NUMBERS = ["0", "01", "-0", "-01", "00", "1.0", "1e3", "1E-2", "-5", "9223372036854775807",
            "9223372036854775808", "-9223372036854775809", "0.5", ".5", "5.", "+5", "1.5e0",
            "18446744073709551616", "7", "3", "12"]


def _time_ms(ms):
    return "%d.%03d" % (ms // 1000, ms % 1000)


def csv_recording(rng):
    columns = ["time_ms", "score", "status", "temperature", "limit", "seconds_left"]
    if rng.random() < 0.6:  # version 4's
        columns += ["source", _HEADROOM, _PLATFORM_STATUS]
    if rng.random() < 0.4:
        kept = [c for c in columns[1:] if rng.random() < 0.7]
        columns = ["time_ms"] + kept
        if rng.random() < 0.3:
            rng.shuffle(columns)
    lines = [",".join(columns)]
    ms = 0
    for _ in range(rng.randint(1, 6)):
        fields = []
        for column in columns:
            if column == "time_ms":
                fields.append(_time_ms(ms) if rng.random() < 0.9 else str(ms))
            elif column == "score":
                fields.append(str(rng.randint(-2, 9)) if rng.random() < 0.9 else "")
            elif column == "status":
                fields.append(rng.choice(_WORDS) if rng.random() < 0.9 else "")
            elif column == "source":
                fields.append(rng.choice(_SOURCES) if rng.random() < 0.97 else
                              rng.choice(["", "platform", "Driver"]))
            elif column == _HEADROOM:
                fields.append(rng.choice(_HEADROOMS[:7]) if rng.random() < 0.95 else
                              rng.choice(_HEADROOMS + [""]))
            elif column == _PLATFORM_STATUS:
                fields.append(rng.choice(_PLATFORM_STATUSES[:4]) if rng.random() < 0.95 else
                              rng.choice(_PLATFORM_STATUSES + [""]))
            elif column == "seconds_left":
                fields.append("%d.%03d" % (rng.randint(0, 500), rng.randint(0, 999))
                              if rng.random() < 0.5 else "")
            else:
                fields.append(rng.choice([str(rng.randint(-10, 90000)), "", "unopenable",
                                          '"%d"' % rng.randint(0, 90000), '"1 ,2,3,4,85000"',
                                          '"say ""hot"""']))
        lines.append(",".join(fields))
        ms += rng.choice([0, 1, 250, 1000, 1000])
    return ("\n".join(lines) + "\n").encode()


def _event(name, ts, args):
    return ('{"name":"%s","ph":"C","ts":%s,"pid":42,"tid":42,"args":{%s}}'
            % (name, ts, ",".join('"%s":%s' % pair for pair in args)))


def trace_recording(rng):
    events = ['{"name":"process_name","ph":"M","pid":42,"tid":42,"args":{"name":"kesp-probe"}}']
    us = 0
    for _ in range(rng.randint(1, 5)):
        ts = str(us) if rng.random() < 0.9 else "%d.%d" % (us, rng.randint(0, 999))
        args = [("score", str(rng.randint(-2, 9)))]
        if rng.random() < 0.8:
            args.append(("status", str(rng.randint(0, len(_WORDS) - 1))))
        if rng.random() < 0.4:
            args.append(("seconds_left", "%d.%03d" % (rng.randint(0, 500), rng.randint(0, 999))))
        if rng.random() < 0.5:
            args.append(("source", str(rng.randint(0, len(_SOURCES) - 1))
                         if rng.random() < 0.97 else rng.choice(["5", "-1", '"1"'])))
        events.append(_event(_SCORE, ts, args))
        if rng.random() < 0.5:
            platform = []
            if rng.random() < 0.7:
                platform.append((_HEADROOM, rng.choice(_HEADROOMS[:7]) if rng.random() < 0.95 else
                                 rng.choice(_HEADROOMS + ['"0.5"', "null"])))
            if rng.random() < 0.7:
                platform.append((_PLATFORM_STATUS, rng.choice(_PLATFORM_STATUSES[:4])
                                 if rng.random() < 0.95 else rng.choice(_PLATFORM_STATUSES)))
            events.append(_event(_PLATFORM, ts, platform))
        if rng.random() < 0.8:
            events.append(_event(_CPU, ts, [("temperature", str(rng.randint(-5, 90000)))]))
        if rng.random() < 0.8:
            events.append(_event(_THERMAL, ts, [("limit", str(rng.randint(0, 90000)))]))
        if rng.random() < 0.1:
            events.append('{"name":"other","ph":"C","ts":%d,"args":{"x":[1,{"y":null}]}}' % us)
        us += rng.choice([0, 1, 1000, 1000087])
    closing = "\n]\n" if rng.random() < 0.8 else "\n"
    return ("[\n" + ",\n".join(events) + closing).encode()


def _at(rng, data):
    return rng.randint(0, len(data))


def _replace_one(rng, data, old, new):
    """`data` with one occurrence of `old`, chosen at random, made `new`."""
    spots = []
    start = data.find(old)
    while start >= 0 and len(spots) < 64:
        spots.append(start)
        start = data.find(old, start + 1)
    if not spots:
        return data
    at = rng.choice(spots)
    return data[:at] + new + data[at + len(old):]


def _hostile(rng, data):
    """One of the inputs that split the readers once, or a neighbour of it."""
    kind = rng.randrange(14)
    if kind == 0:  # a key twice
        key = rng.choice([b'"ts":', b'"name":', b'"ph":', b'"args":', b'"score":', b'"status":',
                          b'"temperature":', b'"limit":', b'"seconds_left":', b'"source":',
                          b'"platform_headroom":', b'"platform_status":'])
        value = rng.choice([b"5", b"0", b"1000", b'"kesp"', b'"C"', b"{}", b'{"score":1}'])
        return _replace_one(rng, data, key, key + value + b"," + key)
    if kind == 1:  # an escape in a name or a key
        name = rng.choice([b'"kesp"', b'"CPU"', b'"thermal"', b'"C"', b'"ts"', b'"score"',
                           b'"args"', b'"limit"', b'"status"'])
        inner = name[1:-1]
        at = rng.randrange(len(inner))
        char = inner[at:at + 1]
        escape = rng.choice([b"\\u%04x" % ord(char), b"\\u%04X" % ord(char), b"\\" + char,
                             b"\\t" + inner[1:] if inner[:1] == b"t" else b"\\n", b"\\/",
                             b"\\u00", b"\\", b'\\"', b"\\ud800"])
        return _replace_one(rng, data, name, b'"' + inner[:at] + escape + inner[at + 1:] + b'"')
    if kind == 2:  # leading zeros, signs, exponents in a number
        number = rng.choice(_NUMBERS).encode()
        key = rng.choice([b'"ts":', b'"score":', b'"status":', b'"temperature":', b'"limit":',
                          b'"seconds_left":', b'"source":', b'"platform_headroom":',
                          b'"platform_status":'])
        at = data.find(key)
        if at < 0:
            return _replace_one(rng, data, b"," + rng.choice([b"5", b"0", b"1"]), b"," + number)
        end = at + len(key)
        stop = end
        while stop < len(data) and data[stop:stop + 1] in b"-+.0123456789eE":
            stop += 1
        return data[:end] + number + data[stop:]
    if kind == 3:  # null, true, a string, an array where a number goes
        key = rng.choice([b'"seconds_left":', b'"status":', b'"score":', b'"temperature":',
                          b'"limit":', b'"ts":', b'"source":', b'"platform_headroom":',
                          b'"platform_status":'])
        value = rng.choice([b"null", b"true", b'"5"', b"[5]", b"{}", b"NaN", b"Infinity",
                            b"-Infinity", b"nul"])
        if key not in data:
            return _replace_one(rng, data, b'"score":', b'"seconds_left":' + value + b',"score":')
        at = data.find(key) + len(key)
        stop = at
        while stop < len(data) and data[stop:stop + 1] in b"-+.0123456789eE":
            stop += 1
        return data[:at] + value + data[stop:]
    if kind == 4:  # bytes that are not UTF-8
        at = _at(rng, data)
        return data[:at] + rng.choice(_BAD_UTF8) + data[at:]
    if kind == 5:  # a field or a string at the bound, and one byte past it
        text = _long_text(rng).encode()
        if data.startswith(b"[") or b"[" in data[:8]:
            if rng.random() < 0.3:  # escapes, counted as written
                unit = rng.choice([b'\\"', b"\\\\", b"\\u00e9", b"\\n"])
                text = unit * (_BOUND // len(unit)) + b"x" * rng.choice([0, 1, 2, 3, 4, 5])
            target = rng.choice([b'"kesp-probe"', b'"process_name"', b'"kesp"', b'"M"'])
            return _replace_one(rng, data, target, b'"' + text + b'"')
        lines = data.split(b"\n")
        row = rng.randrange(len(lines))
        fields = lines[row].split(b",")
        column = rng.randrange(len(fields))
        fields[column] = b'"' + text + b'"' if rng.random() < 0.5 else text
        lines[row] = b",".join(fields)
        return b"\n".join(lines)
    if kind == 6:  # a byte-order mark, or the text in UTF-16 or UTF-32
        choice = rng.randrange(4)
        if choice == 0:
            return rng.choice(_MARKS) + data
        if choice == 1:
            return data.decode("utf-8", "replace").encode(rng.choice(["utf-16", "utf-32"]))
        if choice == 2:
            return data.decode("utf-8", "replace").encode(rng.choice(["utf-16-le", "utf-16-be"]))
        return _MARKS[0] + _MARKS[0] + data
    if kind == 7:  # text after the array's end
        tail = rng.choice([b"x", b"]", b",", b"{}", b"[]", b" \n", b"\n\n", b"\x00", b"garbage\n",
                           b'{"name":"kesp","ph":"C","ts":9,"args":{"score":1}}'])
        if not data.rstrip().endswith(b"]"):
            data = data.rstrip() + b"\n]"
        return data + tail
    if kind == 8:  # an event's line twice, or a sample's time stamp repeated
        lines = data.split(b"\n")
        row = rng.randrange(len(lines))
        if rng.random() < 0.5:
            lines.insert(row, lines[row])
        else:
            stamp = rng.choice([b'"ts":0', b'"ts":1000', b'"ts":1'])
            lines[row] = lines[row].replace(b'"ts":', stamp + b',"x":', 1)
        return b"\n".join(lines)
    if kind == 9:  # non-ASCII text in a name, a key or a field
        char = rng.choice(["\u00e9", "\u20ac", "\U0001F600", "\u00a0", "\u2028"]).encode()
        at = _at(rng, data)
        return data[:at] + char + data[at:]
    if kind == 10:  # nested deep
        depth = rng.choice([30, 31, 32, 33, 40])
        value = b"[" * depth + b"]" * depth
        return _replace_one(rng, data, b'"pid":42', b'"pid":' + value)
    if kind == 11:  # control characters and white space of other kinds
        char = rng.choice([b"\x00", b"\x0b", b"\x0c", b"\r", b"\t", b"\x1f", b"\x7f", b"\xc2\xa0"])
        at = _at(rng, data)
        return data[:at] + char + data[at:]
    if kind == 12:  # an object for the array, or a top level of another kind
        return rng.choice([b'{"traceEvents":' + data + b"}", b"[" + data, b" \n" + data,
                           data.replace(b"[", b"{", 1)])
    # Line ends of other kinds.
    return rng.choice([data.replace(b"\n", b"\r\n"), data.replace(b"\n", b"\r"),
                       data.replace(b"\n", b"\n\n")])


def _damage(rng, data):
    kind = rng.randrange(5)
    if kind == 0 and data:  # cut anywhere
        return data[:rng.randrange(len(data))]
    if kind == 1 and data:  # a byte changed
        at = rng.randrange(len(data))
        return data[:at] + bytes([rng.choice(b'0129-.,"{}[]:\\ \neE')]) + data[at + 1:]
    if kind == 2 and data:  # a byte dropped
        at = rng.randrange(len(data))
        return data[:at] + data[at + 1:]
    lines = data.split(b"\n")
    if len(lines) > 2:  # lines swapped
        a, b = rng.randrange(len(lines)), rng.randrange(len(lines))
        lines[a], lines[b] = lines[b], lines[a]
    return b"\n".join(lines)


def generate(seed, count):
    """`count` recordings, about half CSV and half traces, from `seed`."""
    rng = random.Random(seed)
    found = []
    for index in range(count):
        data = csv_recording(rng) if index % 2 == 0 else trace_recording(rng)
        for _ in range(rng.choice([0, 1, 1, 1, 2, 2, 3])):
            data = _hostile(rng, data) if rng.random() < 0.7 else _damage(rng, data)
        found.append(data)
    return found


def write(seed, count, directory):
    """Writes the recordings into `directory`, returning their paths."""
    paths = []
    for index, data in enumerate(generate(seed, count)):
        path = os.path.join(directory, "r%05d.%s" % (index, "csv" if index % 2 == 0 else "json"))
        with open(path, "wb") as out:
            out.write(data)
        paths.append(path)
    return paths


def main(argv):
    if argv[1:2] == ["--help"]:
        print(__doc__.strip())
        return 0
    if len(argv) != 4 or not argv[1].isdigit() or not argv[2].isdigit():
        print("usage: recordings_gen.py SEED COUNT DIR", file=sys.stderr)
        return 2
    write(int(argv[1]), int(argv[2]), argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
