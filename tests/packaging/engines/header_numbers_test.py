#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The engine packer takes the numbers the headers own, and refuses to pack
where they are missing or where the Unreal plugin's literal default rise
dwell has drifted from the header's.
Usage: header_numbers_test.py SOURCE_DIR"""
import shutil
import sys
import tempfile
from pathlib import Path

from kesp_dev import engines
from kesp_dev.aar import Refusal

failures = 0


def check(what, ok):
    global failures
    print(("ok    " if ok else "FAIL  ") + what)
    failures += 0 if ok else 1


def refused(call):
    try:
        call()
    except Refusal:
        return True
    return False


sources = Path(sys.argv[1])
numbers = engines.header_numbers(sources)
dwell = numbers["WATCH_DEFAULT_DWELL_MS"]
api = engines.csharp_read_api(sources).decode()
check("the C# layout carries the headers' score range and default dwell",
      all(line in api for line in (f"ScoreMin = {numbers['SCORE_MIN']};", f"ScoreMax = {numbers['SCORE_MAX']};",
                                   f"DefaultRiseDwellMillis = {dwell};")))

watcher = (engines.SOURCE_DIR / "bindings/unreal/Kesp" / engines.UNREAL_WATCHER).read_bytes()
check("the Unreal watcher's defaults are the header's",
      not refused(lambda: engines.check_unreal_dwell({engines.UNREAL_WATCHER: watcher}, dwell)))
# One of its defaults a second longer than the header's.
drifted = engines.UNREAL_DWELL.sub(b"float RiseDwell = %.1ff" % (dwell / 1000 + 1), watcher, count=1)
check("one default other than the header's is refused",
      drifted != watcher and refused(lambda: engines.check_unreal_dwell({engines.UNREAL_WATCHER: drifted}, dwell)))
check("a watcher without a default is refused", refused(lambda: engines.check_unreal_dwell({}, dwell)))

with tempfile.TemporaryDirectory() as work:
    tree = Path(work)
    for header in engines.HEADERS:
        (tree / header).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(sources / header, tree / header)
    kesp_h = tree / engines.HEADERS[0]
    kesp_h.write_text(kesp_h.read_text().replace("#define KESP_SCORE_MIN", "#define KESP_LOWEST"))
    check("a kesp.h without KESP_SCORE_MIN is refused", refused(lambda: engines.header_numbers(tree)))

sys.exit(1 if failures else 0)
