# SPDX-License-Identifier: Apache-2.0
"""What the engine packages' checkers print: one line a check, "ok" or
"FAIL" and what it holds, and under a failure what was found instead."""
_failures = 0


def check(what, ok, detail=""):
    global _failures
    print(("ok    " if ok else "FAIL  ") + what + ("" if ok or not detail else f"\n      {detail}"))
    _failures += 0 if ok else 1


def failed():
    """How many checks have failed so far."""
    return _failures
