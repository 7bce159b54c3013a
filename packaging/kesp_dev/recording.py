"""The names of kesp-probe's recording formats, for the Python scripts: read
from tools/recording/recording_format.h, which holds them, so that they are
written down once (docs/recording-format.md describes the formats)."""
import os
import re

_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                       "recording", "recording_format.h")


def _names():
    with open(_HEADER, encoding="utf-8") as header:
        return dict(re.findall(r'^inline constexpr char (k\w+)\[\] = "([^"]*)";',
                               header.read(), re.MULTILINE))


_NAMES = _names()
TIME_COLUMN = _NAMES["kTimeColumn"]
SCORE_COLUMN = _NAMES["kScoreColumn"]
TEMPERATURE_COLUMN = _NAMES["kTemperatureColumn"]
LIMIT_COLUMN = _NAMES["kLimitColumn"]
UNOPENABLE_FIELD = _NAMES["kUnopenableField"]
SCORE_TRACK = _NAMES["kScoreTrack"]
TEMPERATURE_TRACK = _NAMES["kTemperatureTrack"]
LIMIT_TRACK = _NAMES["kLimitTrack"]
