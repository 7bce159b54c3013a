# SPDX-License-Identifier: Apache-2.0
"""The score's bands of headroom, read from the core's table
(lib/core/include/kesp_core/score_bands.h), which owns them: the plot gives
a recording without a score column, a scenario, the score its readings
would have."""
import bisect
import os
import re

# tools/py/kesp_tools/ is three folders below the source tree.
_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "lib",
                       "core", "include", "kesp_core", "score_bands.h")
# The rows' pattern, as the header gives it for generators.
_ROW = re.compile(r"^ *\{(-?[0-9]+), (-?[0-9]+), (-?[0-9]+)\},")


def _bands():
    with open(_HEADER, encoding="utf-8") as header:
        rows = [tuple(int(field) for field in match.groups())
                for match in map(_ROW.match, header.read().splitlines()) if match]
    if not rows:
        raise RuntimeError("%s: no score band rows" % _HEADER)
    return rows


BANDS = _bands()
_LOWEST = [lowest for _, lowest, _ in BANDS]


def score_of(temperature, limit):
    """The score of a temperature and a limit, both readings of zero or
    more, by the band their headroom (limit minus temperature) falls in."""
    headroom = limit - temperature
    at = max(bisect.bisect_right(_LOWEST, headroom) - 1, 0)
    return BANDS[at][0]
