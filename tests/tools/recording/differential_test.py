# SPDX-License-Identifier: Apache-2.0
"""The three readers of recordings side by side: the replay's (C++), the
Python scripts' and the Unity package's (C#, compiled by Mono's mcs) each
read the same generated recordings (recordings_gen.py), one process a
reader, and must give the same answer for each: refused at the same line,
or the same rows, as the conformance vectors write them.

usage: differential_test.py [--seed N] [--count N] SOURCES WORK CPP_DUMPER
  SOURCES     the repository
  WORK        a directory for the recordings and the C# build (emptied)
  CPP_DUMPER  kesp_reader_vectors_test, which has --dump
Prints each disagreement, then "N recordings, M disagree"; exit 0 when
none do, 1 when some do, 77 without Mono (skipped)."""
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent

import recordings_gen  # the generator beside this file (Python puts it first)
from kesp_dev import engines  # packaging/, on PYTHONPATH

_MCS = ["mcs", "-noconfig", "-langversion:7.2", "-warnaserror", "-nologo", "-r:System.dll",
        "-r:System.Core.dll"]


def build_csharp(sources, work):
    """KespCheck.exe, with the Editor's Runtime and the files the packer
    generates for it."""
    generated = work / "generated"
    generated.mkdir()
    for name, text in engines.generated_runtime(sources).items():
        (generated / name).write_bytes(text)
    runtime = sorted((sources / "bindings/unity/Runtime").glob("*.cs")) + sorted(generated.glob("*.cs"))
    governor = sources / "bindings/unity/Samples~/FrameRateGovernor/FrameRateGovernor.cs"
    policy = generated / "FrameRateGovernorPolicy.cs"
    policy.write_bytes(engines.csharp_governor_policy(sources, governor.read_bytes()))
    subprocess.run(_MCS + ["-warn:4", "-define:UNITY_EDITOR", "-target:library", "-out:%s" % (work / "Dev.Kesp.dll")]
                   + [str(p) for p in runtime], check=True)
    subprocess.run(_MCS + ["-r:%s" % (work / "Dev.Kesp.dll"), "-out:%s" % (work / "KespCheck.exe"),
                           str(sources / "tests/bindings/engines/unity/KespCheck.cs"),
                           str(governor), str(policy)],
                   check=True)
    return work / "KespCheck.exe"


def answers(output):
    """PATH -> its lines, from a dumper's "## PATH" blocks."""
    found, lines = {}, None
    for line in output.splitlines():
        if line.startswith("## "):
            lines = found.setdefault(line[3:], [])
        elif lines is not None:
            lines.append(line)
    return found


class _Arguments:
    seed, count = 20270104, 12000


def arguments(argv):
    """The arguments, or None for a bad one."""
    args, rest = _Arguments(), list(argv[1:])
    while rest[:1] in (["--seed"], ["--count"]):
        option, value = rest[0], rest[1:2]
        if not value or not value[0].isdigit():
            return None
        setattr(args, option[2:], int(value[0]))
        rest = rest[2:]
    if len(rest) != 3 or any(arg.startswith("-") for arg in rest):
        return None
    args.sources, args.work, args.dumper = Path(rest[0]), Path(rest[1]), rest[2]
    return args


def main(argv):
    if argv[1:2] == ["--help"]:
        print(__doc__.strip())
        return 0
    args = arguments(argv)
    if args is None:
        print("usage: differential_test.py [--seed N] [--count N] SOURCES WORK CPP_DUMPER",
              file=sys.stderr)
        return 2
    for tool in ("mcs", "mono"):
        if shutil.which(tool) is None:
            print("skipped: no %s (scripts/install-deps brings it)" % tool)
            return 77
    started = time.monotonic()
    shutil.rmtree(args.work, ignore_errors=True)
    (args.work / "recordings").mkdir(parents=True)
    paths = recordings_gen.write(args.seed, args.count, str(args.work / "recordings"))
    listed = args.work / "list"
    listed.write_text("".join(path + "\n" for path in paths))
    check = build_csharp(args.sources, args.work)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(str(args.sources / d) for d in ("packaging", "tools/py")),
               PYTHONDONTWRITEBYTECODE="1")
    readers = {
        "C++": [args.dumper, "--dump", str(listed)],
        "Python": [sys.executable, "-B", str(HERE / "reader_vectors.py"), "--dump", str(listed)],
        "C#": ["mono", str(check), "dump", str(listed)],
    }
    running = {name: subprocess.Popen(command, stdout=subprocess.PIPE, env=env)
               for name, command in readers.items()}
    read = {}
    for name, process in running.items():
        output, _ = process.communicate()
        if process.returncode != 0:
            print("FAIL  the %s reader's dump exited %d" % (name, process.returncode))
            return 1
        read[name] = answers(output.decode("utf-8", "backslashreplace"))
    disagree = 0
    for path in paths:
        given = {name: read[name].get(path, ["(no answer)"]) for name in readers}
        if len({tuple(lines) for lines in given.values()}) > 1:
            disagree += 1
            if disagree <= 20:
                print("disagree: %s" % path)
                for name, lines in given.items():
                    print("  %-6s %s" % (name, " | ".join(lines)[:300]))
    refused = sum(1 for path in paths if read["C++"].get(path, [""])[0].startswith("refused"))
    print("%d recordings (%d refused by the replay's reader), %d disagree, in %.1f s"
          % (len(paths), refused, disagree, time.monotonic() - started))
    return 1 if disagree else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
