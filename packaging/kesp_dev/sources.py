#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""A digest of the sources the libraries are built from, recorded by each
build once its libraries are built and compared by the packer, so that an
ABI build left behind by a change is refused rather than packed. File times
would not do: a checkout, a copy or an unpacked archive sets them anew.

Usage: packaging/py sources SOURCE_DIR STAMP  (writes the digest to STAMP)"""
import hashlib
import os
import sys
from pathlib import Path

from kesp_dev.cli import plain_arguments

# What goes into libkesp.so, libkesp_jni.so and classes.jar, and how they
# are built. The packer reads its own inputs (aar/) when it packs.
SOURCES = ("CMakeLists.txt", "CMakePresets.json", "LICENSE", "cmake", "lib", "bindings/java")
STAMP_NAME = "kesp-sources.sha256"


def source_files(source_dir):
    """The files of SOURCES under source_dir, relative, in a fixed order."""
    files = []
    for top in SOURCES:
        path = source_dir / top
        if path.is_file():
            files.append(Path(top))
        for root, dirs, names in os.walk(path):
            dirs.sort()
            files += [Path(root).relative_to(source_dir) / name for name in sorted(names)]
    return sorted(files, key=lambda file: file.as_posix())


def digest(source_dir):
    """SHA-256 over every source file's path and contents."""
    source_dir = Path(source_dir)
    total = hashlib.sha256()
    for file in source_files(source_dir):
        contents = (source_dir / file).read_bytes()
        total.update(f"{file.as_posix()}\0{len(contents)}\0".encode())
        total.update(contents)
    return total.hexdigest()


def recorded(build_dir):
    """The digest a build recorded, or None where it recorded none."""
    try:
        return (Path(build_dir) / STAMP_NAME).read_text().strip()
    except OSError:
        return None


def main():
    usage = __doc__.rsplit("\n\n", 1)[1].replace("Usage", "usage")
    args = plain_arguments(usage, __doc__, 2)
    if len(args) != 2:
        print(f"{usage} (see --help)", file=sys.stderr)
        return 2
    stamp = Path(args[1])
    value = digest(args[0]) + "\n"
    # Rewritten only when it changes, so that nothing downstream reruns.
    if not stamp.is_file() or stamp.read_text() != value:
        partial = stamp.with_name(stamp.name + ".new")
        partial.write_text(value)
        partial.replace(stamp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
