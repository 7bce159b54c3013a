# SPDX-License-Identifier: Apache-2.0
"""kesp-probe's recordings, its CSV and its JSON trace, read by the rules that
every reader of them follows (docs/recording-format.md, "Reading a
recording"): the Python scripts' reader, held to the same conformance vectors
as the replay's reader in C++ and the Unity package's in C#
(tests/tools/recording/reader_vectors.txt).

The formats' names are read from tools/recording/recording_format.h, which
holds them, so that they are written down once."""
import array
import errno
import json
import os
import re
import stat

# tools/py/kesp_tools/ is two folders below tools/, whose recording/ holds it.
_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "recording",
                       "recording_format.h")


def _names():
    with open(_HEADER, encoding="utf-8") as header:
        text = header.read()
    names = dict(re.findall(r'^inline constexpr char (k\w+)\[\] = "([^"]*)";', text, re.MULTILINE))
    lists = {name: re.findall(r'"([^"]*)"', body) for name, body in
             re.findall(r"(k\w+Words)\[\] = \{([^}]*)\}", text)}
    numbers = dict(re.findall(r"^inline constexpr (?:int|long long) (k\w+) = (-?[0-9]+)", text,
                              re.MULTILINE))
    return names, lists, numbers


_NAMES, _LISTS, _NUMBERS = _names()
STATUS_WORDS = _LISTS["kStatusWords"]
SOURCE_WORDS = _LISTS["kSourceWords"]
TIME_COLUMN = _NAMES["kTimeColumn"]
SCORE_COLUMN = _NAMES["kScoreColumn"]
STATUS_COLUMN = _NAMES["kStatusColumn"]
TEMPERATURE_COLUMN = _NAMES["kTemperatureColumn"]
LIMIT_COLUMN = _NAMES["kLimitColumn"]
SECONDS_LEFT_COLUMN = _NAMES["kSecondsLeftColumn"]
SOURCE_COLUMN = _NAMES["kSourceColumn"]
PLATFORM_HEADROOM_COLUMN = _NAMES["kPlatformHeadroomColumn"]
PLATFORM_STATUS_COLUMN = _NAMES["kPlatformStatusColumn"]
PLATFORM_TRACK = _NAMES["kPlatformTrack"]
LOWEST_PLATFORM_STATUS = int(_NUMBERS["kLowestPlatformStatus"])
HIGHEST_PLATFORM_STATUS = int(_NUMBERS["kHighestPlatformStatus"])
UNOPENABLE_FIELD = _NAMES["kUnopenableField"]
SCORE_TRACK = _NAMES["kScoreTrack"]
TEMPERATURE_TRACK = _NAMES["kTemperatureTrack"]
LIMIT_TRACK = _NAMES["kLimitTrack"]
# The system trace's counters are named "TRACK KEY" from these; the headroom's key.
HEADROOM_KEY = _NAMES["kHeadroomKey"]
# The format's version, and the bounds every reader holds a recording to.
FORMAT_VERSION = int(_NUMBERS["kFormatVersion"])
MAX_BYTES = int(_NUMBERS["kMaxRecordingBytes"])
MAX_FIELD = int(_NUMBERS["kMaxFieldBytes"])
DEGREES_BELOW = int(_NUMBERS["kDegreesBelow"])
MIN_SCORE, MAX_SCORE = -2, 9

# An entry of a row: a reading (its value in `values`), missing, refusing
# to be opened, or a double-quoted CSV field's text (in `texts`).
READING, MISSING, UNOPENABLE, TEXT = range(4)
NONE = -128  # no score, or no status, in the row

_MAX_NS = (1 << 63) - 1
_MIN_64, _MAX_64 = -(1 << 63), (1 << 63) - 1
_MAX_DEPTH = 32
_BOM = "\ufeff"


class Refused(Exception):
    """A file that is not a recording: str() is one line, "NAME:LINE: why"."""

    def __init__(self, name, line, why):
        super().__init__("%s%s: %s" % (name, ":%d" % line if line > 0 else "", why))
        self.name, self.line, self.why = name, line, why


class Entries:
    """One entry at every row, kept compact: a recording may hold millions."""

    def __init__(self):
        self.kinds = array.array("b")
        self.values = array.array("q")
        self.texts = {}  # row -> text, for TEXT

    def add(self, kind, value=0, text=None):
        if kind == TEXT:
            self.texts[len(self.kinds)] = text
        self.kinds.append(kind)
        self.values.append(value)


class Recording:
    """The rows of a recording in time order: a time in nanoseconds since
    the start, the sensor's and the limit's entries, and the score and
    status the recording holds, NONE where it holds none, the trend's
    seconds left in nanoseconds, -1 where it holds none, the source (an
    index of SOURCE_WORDS) and the platform's status, NONE where it holds
    none, and the platform's headroom: its value in `platform_headrooms`
    (NaN where there is none) and its text as written in
    `platform_headroom_texts` (row -> text), which a replay gives the
    platform."""

    def __init__(self):
        self.times = array.array("q")
        self.sensor = Entries()
        self.limit = Entries()
        self.scores = array.array("b")
        self.statuses = array.array("b")
        self.seconds_left = array.array("q")
        self.sources = array.array("b")
        self.platform_statuses = array.array("b")
        self.platform_headrooms = array.array("d")
        self.platform_headroom_texts = {}

    def __len__(self):
        return len(self.times)

    def add(self, time_ns, sensor, limit, score, status, seconds_left, name, line,
            platform=(NONE, None, NONE)):
        if self.times and time_ns < self.times[-1]:
            raise Refused(name, line, "the time goes backwards, to %s ms after %s ms"
                          % (_ms_text(time_ns), _ms_text(self.times[-1])))
        self.times.append(time_ns)
        self.sensor.add(*sensor)
        self.limit.add(*limit)
        self.scores.append(score)
        self.statuses.append(status)
        self.seconds_left.append(seconds_left)
        source, headroom, platform_status = platform
        if headroom is not None:
            self.platform_headroom_texts[len(self.sources)] = headroom
        self.sources.append(source)
        self.platform_headrooms.append(float("nan") if headroom is None else float(headroom))
        self.platform_statuses.append(platform_status)


def _ms_text(ns):
    whole, fraction = divmod(ns, 1000000)
    fraction = ("%06d" % fraction).rstrip("0")
    return "%d.%s" % (whole, fraction) if fraction else str(whole)


# How much of a name (a file's, an argument) an error line shows: any path
# a system takes, and still one line of bounded length.
NAME_MOST = 4096


def echoed(text, most=40):
    """`text` as an error line echoes it: cut to `most` bytes or so, with
    control bytes, backslashes and bytes past ASCII written as \\xNN. Every
    program of the package echoes a name or an argument with it, `most`
    NAME_MOST, so that its error line stays one line."""
    shown = []
    size = 0
    raw = text.encode("utf-8", "surrogateescape")
    at = 0
    for at, byte in enumerate(raw):
        if size >= most:
            break
        piece = "\\x%02X" % byte if byte < 0x20 or byte >= 0x7F or byte == 0x5C else chr(byte)
        shown.append(piece)
        size += len(piece)
    else:
        at = len(raw)
    result = "".join(shown)
    return result + "... (%d bytes)" % len(raw) if at < len(raw) else result


_DECIMAL = re.compile(r"([0-9]*)(?:\.([0-9]*))?").fullmatch
_INTEGER = re.compile(r"-?[0-9]+").fullmatch


def _decimal_ns(text, unit_ns):
    """A decimal number of `unit_ns` nanoseconds ("1250", "1250.125", ".5")
    in nanoseconds, digits below a nanosecond dropped: None when it is no
    such number, _MAX_NS + 1 when it is one past the most a signed 64-bit
    count of nanoseconds holds."""
    match = _DECIMAL(text)
    if match is None or not (match.group(1) or match.group(2)):
        return None
    whole = int(match.group(1) or "0")
    digits = len(str(unit_ns)) - 1
    fraction = int(((match.group(2) or "") + "0" * digits)[:digits] or "0")
    ns = whole * unit_ns + fraction
    return min(ns, _MAX_NS + 1)


def _time_ns(text, name, line, unit_ns, unit, what, most):
    if len(text) > 1 and text[0] == "-" and text[1].isdigit() and text[1].isascii():
        raise Refused(name, line, "a negative %s: %s" % (what, echoed(text)))
    ns = _decimal_ns(text, unit_ns)
    if ns is None:
        raise Refused(name, line, "a %s that is not a number of %ss: '%s'"
                      % (what, unit, echoed(text)))
    if ns > _MAX_NS:
        raise Refused(name, line, "a %s past %s, the most a signed 64-bit count of nanoseconds "
                      "holds: '%s'" % (what, most, echoed(text)))
    return ns


def _seconds_ns(text, name, line):
    return _time_ns(text, name, line, 1000000000, "second", "seconds left",
                    "9223372036.854775807 s")


def _integer(text):
    """A decimal integer within 64 bits, or None; "too large" when it is one,
    but does not fit."""
    if len(text) < 18 and text.isascii() and text.isdigit():
        return int(text)  # the common case, which always fits
    if not _INTEGER(text) or not text.isascii():
        return None
    value = int(text)
    return value if _MIN_64 <= value <= _MAX_64 else "too large"


def _status_of(word, name, line):
    if word == "":
        return NONE
    try:
        return STATUS_WORDS.index(word)
    except ValueError:
        raise Refused(name, line, "a status that is none of %s: '%s'"
                      % (", ".join(STATUS_WORDS), echoed(word))) from None


def _score_of(text, name, line):
    value = _integer(text)
    if not isinstance(value, int) or not MIN_SCORE <= value <= MAX_SCORE:
        raise Refused(name, line, "a score that is not an integer from %d to %d: '%s'"
                      % (MIN_SCORE, MAX_SCORE, echoed(text)))
    return value


def _source_of(word, name, line):
    if word == "":
        return NONE
    try:
        return SOURCE_WORDS.index(word)
    except ValueError:
        raise Refused(name, line, "a source that is no word of the format's: '%s'"
                      % echoed(word)) from None


def _source_of_number(text, name, line):
    value = _integer(text)
    if not isinstance(value, int) or not 0 <= value < len(SOURCE_WORDS):
        raise Refused(name, line, "a source that is not a number from 0 to %d"
                      % (len(SOURCE_WORDS) - 1))
    return value


def _platform_headroom_of(text, name, line):
    """The platform's headroom as written, a decimal number of zero or more
    (the grammar of a time), finite as a double."""
    if text[:1] == "-":
        raise Refused(name, line, "a negative platform headroom: '%s'" % echoed(text))
    match = _DECIMAL(text)
    if match is None or not (match.group(1) or match.group(2)):
        raise Refused(name, line, "a platform headroom that is not a decimal number: '%s'"
                      % echoed(text))
    if float(text) == float("inf"):
        raise Refused(name, line, "a platform headroom that is not finite: '%s'" % echoed(text))
    return text


def _platform_status_of(text, name, line):
    value = _integer(text)
    if not isinstance(value, int) or not LOWEST_PLATFORM_STATUS <= value <= HIGHEST_PLATFORM_STATUS:
        raise Refused(name, line, "a platform status that is not an integer from %d to %d: '%s'"
                      % (LOWEST_PLATFORM_STATUS, HIGHEST_PLATFORM_STATUS, echoed(text)))
    return value


def _size(text):
    """The bytes of `text` in UTF-8, as every reader counts a field."""
    return len(text) if text.isascii() else len(text.encode("utf-8", "surrogatepass"))


def _too_long(name, line, size):
    return Refused(name, line, "a field of %d bytes, more than the %d a field may hold"
                   % (size, MAX_FIELD))


# ---- The CSV ------------------------------------------------------------

_COLUMNS = "%s, then any of %s, %s, %s, %s, %s, %s, %s and %s" % (
    TIME_COLUMN, SCORE_COLUMN, STATUS_COLUMN, SOURCE_COLUMN, TEMPERATURE_COLUMN, LIMIT_COLUMN,
    SECONDS_LEFT_COLUMN, PLATFORM_HEADROOM_COLUMN, PLATFORM_STATUS_COLUMN)


def _trimmed(field):
    """A field without the blanks around it, nor the carriage return of a
    line that ends in CR LF."""
    return field.lstrip(" \t").rstrip(" \t\r")


class _Records:
    """The records of a CSV text, one at a time, empty lines skipped: each
    a list of (text, quoted) and the line it starts on."""

    def __init__(self, text, name):
        self.text, self.name = text, name
        self.at, self.line = 0, 1

    def __iter__(self):
        return self

    def __next__(self):
        text = self.text
        # Empty lines, nothing but blanks and carriage returns, and comment
        # lines (version 5), their first byte past the blanks a #.
        while True:
            end = self.at
            while end < len(text) and text[end] in " \t\r":
                end += 1
            if end < len(text) and text[end] == "#":
                end = text.find("\n", end)
                end = len(text) if end < 0 else end
            if end < len(text) and text[end] == "\n":
                self.at = end + 1
                self.line += 1
                continue
            if end >= len(text):
                self.at = end
                raise StopIteration
            break
        start = self.line
        stop = text.find("\n", self.at)
        stop = len(text) if stop < 0 else stop
        line = text[self.at:stop]
        if '"' not in line:
            # The common case: no quoted field, one line.
            self.at = stop + 1
            self.line += 1
            fields = [(_trimmed(field), False) for field in line.split(",")]
        else:
            fields = self._quoted(start)
        for field, _ in fields:
            if len(field) > MAX_FIELD // 4 and _size(field) > MAX_FIELD:
                raise _too_long(self.name, start, _size(field))
        return fields, start

    def _quoted(self, start):
        text, fields = self.text, []
        while True:
            begin = self.at
            while begin < len(text) and text[begin] in " \t":
                begin += 1
            if begin < len(text) and text[begin] == '"':
                self.at = begin + 1
                parts = []
                while True:
                    close = text.find('"', self.at)
                    if close < 0:
                        raise Refused(self.name, start, "a double-quoted field that never ends")
                    parts.append(text[self.at:close])
                    self.line += text.count("\n", self.at, close)
                    if close + 1 < len(text) and text[close + 1] == '"':
                        parts.append('"')
                        self.at = close + 2
                        continue
                    self.at = close + 1
                    break
                quoted = "".join(parts)
                if len(quoted) > MAX_FIELD // 4 and _size(quoted) > MAX_FIELD:
                    raise _too_long(self.name, start, _size(quoted))  # as it is read
                while self.at < len(text) and text[self.at] in " \t\r":
                    self.at += 1
                if self.at < len(text) and text[self.at] not in ",\n":
                    raise Refused(self.name, self.line,
                                  "text after a double-quoted field's closing quote")
                fields.append((quoted, True))
            else:
                end = len(text)
                for stop in (text.find(",", self.at), text.find("\n", self.at)):
                    if 0 <= stop < end:
                        end = stop
                field = _trimmed(text[self.at:end])
                if len(field) > MAX_FIELD // 4 and _size(field) > MAX_FIELD:
                    raise _too_long(self.name, start, _size(field))
                fields.append((field, False))
                self.at = end
            if self.at >= len(text):
                return fields
            separator = text[self.at]
            self.at += 1
            if separator == "\n":
                self.line += 1
                return fields


def _entry(field, column, name, line):
    text, quoted = field
    if quoted:
        return TEXT, 0, text
    if text == "":
        return (MISSING,)
    if text == UNOPENABLE_FIELD:
        return (UNOPENABLE,)
    value = _integer(text)
    if not isinstance(value, int):
        raise Refused(name, line, "the %s %s: '%s' (double-quote a field to write its text as "
                      "it stands)" % (column, "does not fit in 64 bits" if value else
                                      "is not an integer", echoed(text)))
    return READING, value


def _parse_csv(text, name):
    records = _Records(text, name)
    header, line = next(records, (None, 0))
    if header is None:
        raise Refused(name, 0, "only comments; a recording starts with the header %s,%s,%s,%s"
                      % (TIME_COLUMN, SCORE_COLUMN, TEMPERATURE_COLUMN, LIMIT_COLUMN))
    first = header[0][0]
    if first == "" or first[0] in "0123456789-.":
        raise Refused(name, line, "no header; the first line names the columns: " + _COLUMNS)
    at = {}
    for index, (column, _) in enumerate(header):
        if column not in (TIME_COLUMN, SCORE_COLUMN, STATUS_COLUMN, TEMPERATURE_COLUMN,
                          LIMIT_COLUMN, SECONDS_LEFT_COLUMN, SOURCE_COLUMN,
                          PLATFORM_HEADROOM_COLUMN, PLATFORM_STATUS_COLUMN):
            raise Refused(name, line, "unknown column '%s'; the columns are %s"
                          % (echoed(column), _COLUMNS))
        if column in at:
            raise Refused(name, line, "the column '%s' twice" % echoed(column))
        at[column] = index
    if TIME_COLUMN not in at:
        raise Refused(name, line, "no column '%s'; the columns are %s" % (TIME_COLUMN, _COLUMNS))
    time, sensor, limit = at[TIME_COLUMN], at.get(TEMPERATURE_COLUMN), at.get(LIMIT_COLUMN)
    score, status = at.get(SCORE_COLUMN), at.get(STATUS_COLUMN)
    left = at.get(SECONDS_LEFT_COLUMN)
    source, headroom = at.get(SOURCE_COLUMN), at.get(PLATFORM_HEADROOM_COLUMN)
    platform_status = at.get(PLATFORM_STATUS_COLUMN)
    result = Recording()
    for fields, line in records:
        if len(fields) != len(header):
            raise Refused(name, line, "%d fields where the header names %d"
                          % (len(fields), len(header)))
        result.add(
            _time_ns(fields[time][0], name, line, 1000000, "millisecond", "time",
                     "9223372036854.775807 ms"),
            (MISSING,) if sensor is None else _entry(fields[sensor], TEMPERATURE_COLUMN, name, line),
            (MISSING,) if limit is None else _entry(fields[limit], LIMIT_COLUMN, name, line),
            NONE if score is None or fields[score][0] == "" else
            _score_of(fields[score][0], name, line),
            NONE if status is None else _status_of(fields[status][0], name, line),
            -1 if left is None or fields[left][0] == "" else _seconds_ns(fields[left][0], name, line),
            name, line,
            (NONE if source is None else _source_of(fields[source][0], name, line),
             None if headroom is None or fields[headroom][0] == "" else
             _platform_headroom_of(fields[headroom][0], name, line),
             NONE if platform_status is None or fields[platform_status][0] == "" else
             _platform_status_of(fields[platform_status][0], name, line)))
    if not result:
        raise Refused(name, 0, "no rows after the header")
    return result


# ---- The JSON trace -----------------------------------------------------


class _Number(str):
    """A JSON number, kept as it is written: read exactly, never through a
    floating-point number."""


class _NotJson(Exception):
    def __init__(self, at):
        super().__init__(at)
        self.at = at


def _no_constant(word):
    raise ValueError("not JSON: " + word)


class _KeyTwice(Exception):
    """An object that names a key twice, which no reader gives a meaning."""


def _unique(pairs):
    members = dict(pairs)
    if len(members) != len(pairs):
        raise _KeyTwice()
    return members


_DECODER = json.JSONDecoder(parse_int=_Number, parse_float=_Number, parse_constant=_no_constant,
                            object_pairs_hook=_unique, strict=False)

# A string as it is written: its escapes are kept, not decoded, so that a
# string holding one is none of the format's names. Each escape of JSON's in
# a string is escaped once more, which the decoder then undoes; an escape
# that is none of JSON's is left for the decoder to refuse. No line feed is
# added, so that a line counted in the new text is the one in the old.
_STRING = re.compile(r'"((?:[^"\\]|\\.)*)"?', re.DOTALL)
_ESCAPE = re.compile(r'\\(u[0-9a-fA-F]{4}|["\\/bfnrt])')


def _kept_escapes(text):
    return _STRING.sub(lambda string: _ESCAPE.sub(
        lambda escape: ("\\\\\\" if escape.group(1) in '"\\' else "\\\\") + escape.group(1),
        string.group(0)), text)


def _written_size(kept):
    """The bytes of a string as written, from its text with the escapes
    kept (_kept_escapes), which may end in an escape the cut left short."""
    short = re.search(r"\\u[0-9a-fA-F]{0,3}$", kept)
    whole = kept[:short.start()] if short else kept
    return _size(json.loads('"%s"' % whole, strict=False)) + (len(short.group(0)) if short else 0)


_NUMBER_CHARACTERS = set("+-0123456789.eE")


def _cut_off(text, at, error):
    """Whether a value that failed to parse at `at` was cut off by the text's
    end, rather than not JSON."""
    rest = text[error.pos:] if isinstance(error, json.JSONDecodeError) else text[at:]
    if error.msg.startswith("Unterminated string"):
        return True
    if error.msg.startswith("Invalid \\uXXXX"):  # an escape that the cut left short
        return re.fullmatch(r"u[0-9a-fA-F]{0,3}", rest) is not None
    if rest.strip(" \t\r\n") == "":
        return True
    # A number or a word the cut left short, where a value may stand: what
    # follows a key, or goes on with a number, is none of them.
    numeric = set(rest) <= _NUMBER_CHARACTERS
    if error.msg.startswith("Expecting value"):
        return numeric or any(word.startswith(rest) for word in ("true", "false", "null"))
    if error.msg.startswith("Expecting ',' delimiter"):
        return numeric and error.pos > 0 and text[error.pos - 1] in _NUMBER_CHARACTERS
    return False


def _before_cut(text, at, name, line):
    """Refuses an event cut off by the text's end that already held a value
    nested too deep, or a string or number too long, before the cut: the
    other readers read an event as it comes, and stop there."""
    stack, key, end = [], False, len(text)
    while at < end:
        char = text[at]
        if char in " \t\r\n":
            at += 1
            continue
        if char in ":,]}":
            if char in "]}" and stack:
                stack.pop()
            key = char == "," and stack[-1:] == ["{"]
            at += 1
            continue
        if not key and len(stack) > _MAX_DEPTH:
            raise Refused(name, line, "not JSON (nested too deep)")
        if char in "[{":
            stack.append(char)
            key = char == "{"
            at += 1
        elif char == '"':
            string = _STRING.match(text, at)
            if len(string.group(1)) > MAX_FIELD // 4 and _written_size(string.group(1)) > MAX_FIELD:
                raise _too_long(name, line, _written_size(string.group(1)))
            at = string.end()
            key = False
        else:
            stop = at
            while stop < end and text[stop] in _NUMBER_CHARACTERS:
                stop += 1
            if stop < end and stop - at > MAX_FIELD:
                raise _too_long(name, line, stop - at)
            at = max(stop, at + 1)
            key = False


def _deepest(value, depth, name, line):
    """Refuses a value nested deeper than a trace's reader goes, or a string
    or number longer than a field may be."""
    if depth > _MAX_DEPTH:
        raise Refused(name, line, "not JSON (nested too deep)")
    if isinstance(value, str):
        if _size(value) > MAX_FIELD:
            raise _too_long(name, line, _size(value))
    elif isinstance(value, dict):
        for key, member in value.items():
            _deepest(key, depth + 1, name, line)
            _deepest(member, depth + 1, name, line)
    elif isinstance(value, list):
        for member in value:
            _deepest(member, depth + 1, name, line)


_ABSENT = object()  # a key an object lacks, which JSON's null is not
_TRACKS = {SCORE_TRACK: SCORE_COLUMN, TEMPERATURE_TRACK: TEMPERATURE_COLUMN,
           LIMIT_TRACK: LIMIT_COLUMN, PLATFORM_TRACK: PLATFORM_HEADROOM_COLUMN}


def _events(text, name):
    """Each event of the array as (value, line, whether it needs a check of
    its fields' sizes and depth); stops at a cut-off, which it reports by
    yielding None."""
    at, line, end = 0, 1, len(text)

    def skip(at, line):
        while at < end and text[at] in " \t\r\n":
            if text[at] == "\n":
                line += 1
            at += 1
        return at, line

    def closed(at, line):
        # The array is the whole text: after it, white space alone.
        at, line = skip(at + 1, line)
        if at < end:
            raise Refused(name, line, "not JSON")

    at, line = skip(at, line)
    if at >= end:
        yield None
        return
    if text[at] != "[":
        raise Refused(name, 1, "not a trace of kesp-probe's, which is a JSON array of events")
    at, line = skip(at + 1, line)
    if at >= end:
        yield None
        return
    if text[at] == "]":
        closed(at, line)
        return
    while True:
        at, line = skip(at, line)
        if at >= end:
            yield None
            return
        try:
            value, stop = _DECODER.raw_decode(text, at)
        except _KeyTwice:
            raise Refused(name, line, "an object with a key twice") from None
        except json.JSONDecodeError as error:
            if _cut_off(text, at, error):
                _before_cut(text, at, name, line)
                yield None
                return
            raise Refused(name, line, "not JSON") from None
        except (ValueError, RecursionError):
            raise Refused(name, line, "not JSON") from None
        if isinstance(value, _Number) and stop >= end:
            yield None  # a number may go on in what was cut off
            return
        # Whether the event may hold a field too long or be nested too deep,
        # which only a long event, or one with many brackets, can.
        suspect = (stop - at > MAX_FIELD // 4
                   or text.count("{", at, stop) + text.count("[", at, stop) > _MAX_DEPTH)
        yield value, line, suspect
        line += text.count("\n", at, stop)
        at, line = skip(stop, line)
        if at >= end:
            yield None
            return
        if text[at] == "]":
            closed(at, line)
            return
        if text[at] != ",":
            raise Refused(name, line, "not JSON")
        at += 1


def _parse_trace(text, name):
    if "\\" in text:
        text = _kept_escapes(text)
    result = Recording()
    # [time_ns, line, sensor, limit, score, status, seconds left, source,
    #  platform headroom, platform status]
    gathering = None
    last_ts, last_ns = None, 0

    def finish():
        if gathering is not None:
            time_ns, line, sensor, limit, score, status, left = gathering[:7]
            result.add(time_ns, sensor, limit, score, status, left, name, line,
                       tuple(gathering[7:]))

    for event in _events(text, name):
        if event is None:
            gathering = None  # the sample cut off may lack events
            break
        value, line, suspect = event
        if not isinstance(value, dict):
            raise Refused(name, line, "an event that is not a JSON object")
        if suspect:
            _deepest(value, 0, name, line)
        track = value.get("name")
        if value.get("ph") != "C" or not isinstance(track, str) or track not in _TRACKS:
            continue
        key = _TRACKS[track]
        ts = value.get("ts")
        if not isinstance(ts, _Number):
            raise Refused(name, line, 'a counter event without a number as its time stamp "ts"')
        if ts[0] == "-":
            raise Refused(name, line, "a negative time stamp")
        if ts == last_ts:
            time_ns = last_ns  # the events of one sample share their time stamp
        else:
            time_ns = _time_ns(ts, name, line, 1000, "microsecond", "time stamp",
                               "9223372036854775.807 us")
            last_ts, last_ns = ts, time_ns
        args = value.get("args")
        reading = args.get(key, _ABSENT) if isinstance(args, dict) else _ABSENT
        platform_status = (args.get(PLATFORM_STATUS_COLUMN, _ABSENT)
                           if track == PLATFORM_TRACK and isinstance(args, dict) else _ABSENT)
        if track == PLATFORM_TRACK and reading is _ABSENT and platform_status is _ABSENT:
            raise Refused(name, line, 'a "%s" event without its "%s" or its "%s"'
                          % (PLATFORM_TRACK, PLATFORM_HEADROOM_COLUMN, PLATFORM_STATUS_COLUMN))
        if reading is _ABSENT and track != PLATFORM_TRACK:
            raise Refused(name, line, 'a "%s" event without its "%s"' % (echoed(track), key))
        if gathering is None or time_ns != gathering[0]:
            finish()
            gathering = [time_ns, line, (MISSING,), (MISSING,), NONE, NONE, -1, NONE, None, NONE]
        if track == SCORE_TRACK:
            gathering[4] = _score_of(reading if isinstance(reading, _Number) else "", name, line)
            status = args.get(STATUS_COLUMN, _ABSENT)
            if status is not _ABSENT:
                number = _integer(status) if isinstance(status, _Number) else None
                if not isinstance(number, int) or not 0 <= number < len(STATUS_WORDS):
                    raise Refused(name, line, "a status that is not a number from 0 to %d"
                                  % (len(STATUS_WORDS) - 1))
                gathering[5] = number
            left = args.get(SECONDS_LEFT_COLUMN, _ABSENT)
            if left is not _ABSENT:
                gathering[6] = _seconds_ns(left if isinstance(left, _Number) else "", name, line)
            source = args.get(SOURCE_COLUMN, _ABSENT)
            if source is not _ABSENT:
                gathering[7] = _source_of_number(source if isinstance(source, _Number) else "",
                                                 name, line)
            continue
        if track == PLATFORM_TRACK:
            if reading is not _ABSENT:
                # A string is no number, whatever it holds.
                gathering[8] = _platform_headroom_of(
                    str(reading) if isinstance(reading, _Number) else '"', name, line)
            if platform_status is not _ABSENT:
                gathering[9] = _platform_status_of(
                    str(platform_status) if isinstance(platform_status, _Number) else "",
                    name, line)
            continue
        number = _integer(reading) if isinstance(reading, _Number) else None
        if not isinstance(number, int):
            raise Refused(name, line, "the %s %s" % (key, "does not fit in 64 bits: " +
                                                     echoed(reading) if number else
                                                     "is not an integer"))
        gathering[2 if track == TEMPERATURE_TRACK else 3] = (READING, number)
    finish()
    if not result:
        raise Refused(name, 0, "a trace without a whole sample of kesp-probe's")
    return result


# ---- Reading ------------------------------------------------------------


def parse_bytes(data, name="recording"):
    """The rows of a recording's bytes, which are UTF-8 text; raises Refused."""
    try:
        text = bytes(data).decode("utf-8")
    except UnicodeDecodeError as error:
        raise Refused(name, 1 + data.count(b"\n", 0, error.start), "not UTF-8 text") from None
    return parse(text, name)


def parse(text, name="recording"):
    """The rows of a recording's text (a str); raises Refused."""
    if text.startswith(_BOM):
        text = text[1:]
    start = text.lstrip(" \t\r\n")[:1]
    if start == "":
        raise Refused(name, 0, "empty; a recording starts with the header %s,%s,%s,%s"
                      % (TIME_COLUMN, SCORE_COLUMN, TEMPERATURE_COLUMN, LIMIT_COLUMN))
    if start in "[{":
        return _parse_trace(text, name)
    return _parse_csv(text, name)


def read_bytes(path):
    """The bytes of a regular file or a pipe of at most MAX_BYTES; raises
    Refused (line 0) for anything else, without waiting on a FIFO that has
    no writer or reading on past the bound."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | os.O_NOCTTY)
    except OSError as error:
        raise Refused(path, 0, error.strerror or str(error)) from None
    try:
        status = os.fstat(fd)
        if not stat.S_ISREG(status.st_mode) and not stat.S_ISFIFO(status.st_mode):
            raise Refused(path, 0, "not a regular file or a pipe")
        too_large = "larger than %d GiB, the most a recording is read to" % (MAX_BYTES >> 30)
        if status.st_size > MAX_BYTES:
            raise Refused(path, 0, too_large)
        os.set_blocking(fd, True)  # a pipe's writer may be slow
        data = bytearray()
        while True:
            try:
                chunk = os.read(fd, 1 << 20)
            except InterruptedError:
                continue
            if not chunk:
                break
            if len(data) + len(chunk) > MAX_BYTES:
                raise Refused(path, 0, too_large)
            data += chunk
        if not data and stat.S_ISFIFO(status.st_mode):
            raise Refused(path, 0, "a FIFO without a writer")
        return data
    except OSError as error:
        if error.errno == errno.EAGAIN:
            raise Refused(path, 0, "a FIFO without a writer") from None
        raise Refused(path, 0, error.strerror or str(error)) from None
    finally:
        os.close(fd)


def read(path):
    """The rows of the recording at `path`; raises Refused."""
    return parse_bytes(read_bytes(path), path)


def degrees_warning(read, name):
    """A warning where the recording's readings, its temperatures and
    limits, look like degrees rather than millidegrees: all below
    DEGREES_BELOW, some above 0. One line naming `name`, or None."""
    largest = max((entry.values[row] for entry in (read.sensor, read.limit)
                   for row, kind in enumerate(entry.kinds) if kind == READING), default=0)
    if largest <= 0 or largest >= DEGREES_BELOW:
        return None
    return ("%s: its readings look like degrees Celsius (the largest is %d): the entries hold "
            "millidegrees, %d °C being %d" % (echoed(name, NAME_MOST), largest, largest,
                                               largest * 1000))
