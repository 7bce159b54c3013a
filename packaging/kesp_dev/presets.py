#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The Android ABIs kesp ships, as CMakePresets.json names them: one
configure preset per ABI, each setting ANDROID_ABI. The presets are the one
place that lists them; the scripts, the packer's build and the tests read
them from there through this.

Usage: packaging/py presets [SOURCE_DIR]
prints one line per ABI, in the presets' order: PRESET ABI BINARY_DIR"""
import json
import sys
from pathlib import Path

from kesp_dev.cli import one_line, plain_arguments


def _resolved(presets, name, key, seen=()):
    """key of the named configure preset, following "inherits" as CMake does
    (the preset's own value first, then its parents' in order)."""
    preset = presets[name]
    if key in preset:
        return preset[key]
    parents = preset.get("inherits", [])
    for parent in [parents] if isinstance(parents, str) else parents:
        if parent not in seen:
            value = _resolved(presets, parent, key, seen + (name,))
            if value is not None:
                return value
    return None


def _cache_variable(presets, name, variable):
    value = (presets[name].get("cacheVariables") or {}).get(variable)
    if value is None:
        parents = presets[name].get("inherits", [])
        for parent in [parents] if isinstance(parents, str) else parents:
            value = _cache_variable(presets, parent, variable)
            if value is not None:
                break
    return value["value"] if isinstance(value, dict) else value


def android_presets(source_dir):
    """[(preset, ABI, binary directory)] of every visible configure preset
    that sets ANDROID_ABI, in the file's order."""
    source_dir = Path(source_dir).resolve()
    document = json.loads((source_dir / "CMakePresets.json").read_text())
    presets = {preset["name"]: preset for preset in document["configurePresets"]}
    found = []
    for name, preset in presets.items():
        if preset.get("hidden"):
            continue
        abi = _cache_variable(presets, name, "ANDROID_ABI")
        if not abi:
            continue
        binary_dir = (_resolved(presets, name, "binaryDir") or "")
        binary_dir = binary_dir.replace("${sourceDir}", str(source_dir)).replace("${presetName}", name)
        found.append((name, abi, binary_dir))
    return found


def main():
    args = plain_arguments("usage: packaging/py presets [SOURCE_DIR]", __doc__, 1)
    source_dir = args[0] if args else Path(__file__).resolve().parents[2]
    try:
        presets = android_presets(source_dir)
    except (OSError, ValueError, LookupError, TypeError) as error:
        print(f"presets: {one_line(source_dir)}: {one_line(error)}", file=sys.stderr)
        return 2
    for line in presets:
        print(*line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
