#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the figures a page of the docs quotes from a packed Android build
into that page, or with --check says whether the page quotes this build's.

OUT is the AAR packer's output directory (scripts/android-aar: its
build/android-arm64/aar/), holding kesp-VERSION.aar and its symbols zip. The
page marks each figure it quotes as a region,

    <!-- figures: NAME -->
    ...
    <!-- end of figures -->

and this writes each region whole from the build: `sizes`, the table of
each library's size as built (the symbols zip's copy) and in the AAR
(stripped), over every ABI packed; and for a crash frame in FUNCTION of
LIBRARY for ABI (a pc inside that function, as a tombstone gives it),
`frame`, the tombstone's line with the library's build ID, `symbolize`, the
llvm-symbolizer command for that pc with the symbols zip's copy, and
`printed`, what that command prints. Exits 0, or 1 when --check finds a
region that differs (each named in one line) or the build or the page
lacks what it needs, 2 for a bad command line."""
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

from kesp_dev import aar as kesp_aar
from kesp_dev import cli
from kesp_dev import elf as kesp_elf

REGION = re.compile(r"^<!-- figures: ([a-z-]+) -->\n(.*?)^<!-- end of figures -->$",
                    re.MULTILINE | re.DOTALL)
# The directory of an app's libraries on a device, for each ABI.
DEVICE_DIRS = {"arm64-v8a": "arm64", "armeabi-v7a": "arm", "riscv64": "riscv64",
               "x86": "x86", "x86_64": "x86_64"}
# The frame's function: where a crash in kesp's libraries lands, in the
# function that opens and reads an entry (kesp_score itself is a tail call).
DEFAULT_FUNCTION = "_ZN4kesp10read_entryEPKci"
SYMBOLS_DIR = "build/android-arm64/aar/symbols"


class Failure(Exception):
    """What stops the figures, in one line."""


def archive(out, pattern):
    found = sorted(path for path in out.glob(pattern) if path.is_file())
    if len(found) != 1:
        raise Failure(f"{out} holds {len(found)} files {pattern}, not one: pack the AAR first")
    with zipfile.ZipFile(found[0]) as zipped:
        return {name: zipped.read(name) for name in zipped.namelist()}


def byte_range(sizes):
    low, high = min(sizes), max(sizes)
    return f"{low:,} bytes" if low == high else f"{low:,}–{high:,} bytes"


def sizes_table(aar, symbols):
    rows = ["| library | as built | in the AAR |", "|---|---|---|"]
    for library, place in kesp_aar.LIBRARIES:
        built = [len(data) for name, data in symbols.items() if name.endswith(f"/{library}")]
        packed_dir = "jni/" if place == "jni" else f"{kesp_aar.PREFAB}/{place}/libs/android."
        packed = [len(data) for name, data in aar.items()
                  if name.startswith(packed_dir) and name.endswith(f"/{library}")]
        if not built or not packed:
            raise Failure(f"{library} is not in both the AAR and its symbols zip")
        rows.append(f"| `{library}` | {byte_range(built)} | {byte_range(packed)} |")
    return "\n".join(rows) + "\n"


def tool_beside(symbolizer, name):
    """The LLVM tool name of the same toolchain as symbolizer, else on PATH."""
    suffix = re.sub(r"^llvm-symbolizer", "", Path(symbolizer).name)
    beside = Path(symbolizer).parent / f"{name}{suffix}"
    return str(beside) if beside.is_file() else shutil.which(name)


def crash_frame(symbols, abi, library, function, symbolizer, nm):
    """(frame, symbolize, printed) for a pc in the middle of function."""
    data = symbols.get(f"{abi}/{library}")
    if data is None:
        raise Failure(f"the symbols zip has no {abi}/{library}")
    elf = kesp_elf.Elf(data)
    with tempfile.TemporaryDirectory(prefix="kesp-figures-") as work:
        copy = Path(work) / library
        copy.write_bytes(data)
        listed = subprocess.run([nm, "--defined-only", "--print-size", "--format=posix", str(copy)],
                                capture_output=True, text=True, check=False)
        if listed.returncode != 0:
            raise Failure(f"{nm} could not list {abi}/{library}: {listed.stderr.strip()}")
        sized = [line.split() for line in listed.stdout.splitlines()]
        found = [(int(fields[2], 16), int(fields[3], 16)) for fields in sized
                 if len(fields) == 4 and fields[0] == function and fields[1] in "tT"]
        if not found:
            raise Failure(f"{abi}/{library} defines no function {function}")
        start, size = found[0]
        start &= ~1  # the Thumb bit
        # An instruction inside the function: from the middle back, on the
        # 4-byte instruction boundary of the Arm ABIs, the first that has a
        # line of its own (code the compiler made up has line 0).
        for pc in range(start + (size // 2 & ~3), start - 1, -4):
            result = subprocess.run([symbolizer, f"--obj={copy}", hex(pc)],
                                    capture_output=True, text=True, check=False)
            lines = result.stdout.strip().splitlines()
            if result.returncode == 0 and lines and not any(
                    line.startswith("??") or re.search(r":0(:[0-9]+)?$", line) for line in lines):
                break
        else:
            said = (result.stderr.strip() or result.stdout.strip()).replace("\n", " / ")
            raise Failure(f"{symbolizer} names no line in {function} of {abi}/{library}: {said}")
    digits = 16 if elf.machine in (183, 243, 62) else 8
    frame = (f"#00 pc {pc:0{digits}x}  /data/app/…/lib/{DEVICE_DIRS[abi]}/{library} "
             f"(BuildId: {elf.build_id()})")
    printed = result.stdout.strip()
    return (f"```text\n{frame}\n```\n",
            f"```sh ndk\nllvm-symbolizer --obj={SYMBOLS_DIR}/{abi}/{library} {hex(pc)}\n```\n",
            f"```text\n{printed}\n```\n")


def figures(args):
    aar = archive(args.out, "kesp-*[0-9].aar")
    symbols = archive(args.out, f"kesp-*-{kesp_aar.SYMBOLS_CLASSIFIER}.zip")
    frame, symbolize, printed = crash_frame(symbols, args.abi, args.library, args.function,
                                            args.symbolizer, args.nm)
    return {"sizes": sizes_table(aar, symbols), "frame": frame, "symbolize": symbolize,
            "printed": printed}


def main():
    parser = cli.ArgumentParser(
        prog="packaging/py figures", description=__doc__.split("\n\n", 1)[0],
        epilog="The regions and what each holds: run with --help, or read packaging/kesp_dev/figures.py.")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; exit 1 if a region differs from the build's figures")
    parser.add_argument("--symbolizer", default=shutil.which("llvm-symbolizer"),
                        help="llvm-symbolizer (default: on PATH)")
    parser.add_argument("--nm", help="llvm-nm (default: beside the symbolizer, else on PATH)")
    parser.add_argument("--abi", default="arm64-v8a", choices=sorted(DEVICE_DIRS),
                        help="the crash frame's ABI (default: arm64-v8a)")
    parser.add_argument("--library", default="libkesp.so", help="the crash frame's library (default: libkesp.so)")
    parser.add_argument("--function", default=DEFAULT_FUNCTION,
                        help=f"the crash frame's function, its symbol (default: {DEFAULT_FUNCTION})")
    parser.add_argument("out", type=Path, metavar="OUT", help="the AAR packer's output directory")
    parser.add_argument("page", type=Path, metavar="PAGE.md", help="the page that quotes the figures")
    args = parser.parse_args()
    try:
        if not args.symbolizer:
            raise Failure("no llvm-symbolizer on PATH: give --symbolizer")
        args.nm = args.nm or tool_beside(args.symbolizer, "llvm-nm")
        if not args.nm:
            raise Failure("no llvm-nm beside the symbolizer or on PATH: give --nm")
        text = args.page.read_text(encoding="utf-8")
        written = figures(args)
        regions = {match.group(1): match for match in REGION.finditer(text)}
        unknown = sorted(set(regions) - set(written))
        missing = sorted(set(written) - set(regions))
        if unknown or missing:
            raise Failure(f"{args.page}: regions {', '.join(unknown) or 'none'} unknown, "
                          f"{', '.join(missing) or 'none'} missing")
    except (Failure, OSError, kesp_elf.ElfError, zipfile.BadZipFile) as failure:
        print(f"figures: {cli.one_line(failure)}", file=sys.stderr)
        return 1
    if args.check:
        stale = [name for name, match in regions.items() if match.group(2) != written[name]]
        for name in stale:
            print(f"figures: {args.page}: the region '{name}' is not this build's: "
                  f"packaging/py figures {args.out} {args.page} writes it", file=sys.stderr)
        return 1 if stale else 0
    new = REGION.sub(lambda match: f"<!-- figures: {match.group(1)} -->\n{written[match.group(1)]}"
                     "<!-- end of figures -->", text)
    if new != text:
        kesp_aar.write_atomically(args.page, new.encode("utf-8"))
    print(f"figures: {args.page}: {', '.join(sorted(written))} from {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
