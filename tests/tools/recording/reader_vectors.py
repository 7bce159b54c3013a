# SPDX-License-Identifier: Apache-2.0
"""The conformance vectors of the recording formats (reader_vectors.txt),
read by the Python scripts' reader, kesp_tools.recording: the cases whose rows
or refusal differ, then "N cases, M differ".

usage: reader_vectors.py VECTORS            check the Python reader
       reader_vectors.py --cases VECTORS    list the cases' names
       reader_vectors.py --dump LIST        "## PATH" and the rows of each file LIST
                                            names, for the differential test"""
import re
import sys

from kesp_tools import recording


def unescape(text):
    """The bytes of a vector's text, its escapes decoded."""
    out = bytearray()
    at = 0
    while at < len(text):
        if text[at] == "\\" and at + 1 < len(text):
            code = text[at + 1]
            if code == "x":
                out.append(int(text[at + 2:at + 4], 16))
                at += 4
                continue
            out += {"n": b"\n", "r": b"\r", "t": b"\t", "\\": b"\\", '"': b'"'}[code]
            at += 2
            continue
        out += text[at].encode()
        at += 1
    return bytes(out)


def cases(path):
    """(name, recording bytes, expected lines) of each case."""
    found = []
    for line in open(path, encoding="utf-8").read().splitlines():
        if line.startswith("## "):
            found.append([line[3:], bytearray(), []])
        elif not found:
            continue
        elif re.match(r"^<\* [0-9]+ ", line):
            _, count, text = line.split(" ", 2)
            found[-1][1] += unescape(text) * int(count)
        elif line.startswith("<<"):
            found[-1][1] += unescape(line[3:])
        elif line == "<" or line.startswith("< "):
            found[-1][1] += unescape(line[2:]) + b"\n"
        elif line.startswith("> "):
            found[-1][2].append(line[2:])
    return [(name, bytes(data), expected) for name, data, expected in found]


def escaped(text):
    out = []
    for byte in text.encode("utf-8", "surrogateescape"):
        char = chr(byte)
        if char in '\\"':
            out.append("\\" + char)
        elif char == "\n":
            out.append("\\n")
        elif char == "\r":
            out.append("\\r")
        elif char == "\t":
            out.append("\\t")
        elif byte <= 0x20 or byte >= 0x7F:
            out.append("\\x%02X" % byte)
        else:
            out.append(char)
    return '"%s"' % "".join(out)


def entry(entries, row):
    kind = entries.kinds[row]
    if kind == recording.READING:
        return str(entries.values[row])
    if kind == recording.MISSING:
        return "-"
    if kind == recording.UNOPENABLE:
        return "unopenable"
    return escaped(entries.texts[row])


def rows_of(data):
    return rows_read(lambda: recording.parse_bytes(data, "vector"))


def rows_read(reader):
    """The rows `reader()` gives, or "refused LINE"."""
    try:
        read = reader()
    except recording.Refused as error:
        return ["refused %d" % error.line], str(error)
    rows = []
    for row in range(len(read)):
        score, status = read.scores[row], read.statuses[row]
        left = read.seconds_left[row]
        rows.append("%d %s %s %s %s %s" % (
            read.times[row], entry(read.sensor, row), entry(read.limit, row),
            "-" if score == recording.NONE else score,
            "-" if status == recording.NONE else recording.STATUS_WORDS[status],
            "-" if left < 0 else left) + platform(read, row))
    return rows, None


def platform(read, row):
    """" SOURCE HEADROOM STATUS" where the row holds any of them, else ""."""
    source, status = read.sources[row], read.platform_statuses[row]
    headroom = read.platform_headroom_texts.get(row)
    if source == recording.NONE and headroom is None and status == recording.NONE:
        return ""
    return " %s %s %s" % ("-" if source == recording.NONE else recording.SOURCE_WORDS[source],
                          "-" if headroom is None else headroom,
                          "-" if status == recording.NONE else status)


def dump(listed):
    out = []
    for path in open(listed, encoding="utf-8").read().splitlines():
        out.append("## " + path)
        try:
            out += rows_read(lambda path=path: recording.read(path))[0]
        except Exception as error:
            out.append("failed %s" % type(error).__name__)  # a fault of the reader's own
    sys.stdout.write("\n".join(out) + "\n")
    return 0


def main(argv):
    if argv[1:2] == ["--help"]:
        print(__doc__.strip())
        return 0
    if len(argv) == 3 and argv[1] == "--dump":
        return dump(argv[2])
    if len(argv) not in (2, 3) or (len(argv) == 3 and argv[1] != "--cases") or (
            len(argv) == 2 and argv[1].startswith("-")):
        print("usage: reader_vectors.py [--cases] VECTORS", file=sys.stderr)
        return 2
    if argv[1:2] == ["--cases"]:
        for name, _, _ in cases(argv[2]):
            print(name)
        return 0
    differ = 0
    found = cases(argv[1])
    for name, data, expected in found:
        got, why = rows_of(data)
        if got != expected:
            differ += 1
            print("differs: %s\n  expected: %s\n  read:     %s%s" % (
                name, " | ".join(expected), " | ".join(got), "\n  (%s)" % why if why else ""))
    print("%d cases, %d differ" % (len(found), differ))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
