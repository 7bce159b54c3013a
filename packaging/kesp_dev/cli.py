# SPDX-License-Identifier: Apache-2.0
"""The command line of the package's programs, as every program of the
project takes one: --help prints the usage on standard output (exit 0), and
a command line it cannot use is refused in one line on standard error
(exit 2)."""
import argparse
import sys

from kesp_tools import recording


def one_line(text):
    """An error's text as a program's error line holds it: whatever names and
    arguments it holds echoed as recording.echoed() echoes them, so that the
    line stays one and forges none."""
    return recording.echoed(str(text), recording.NAME_MOST)


class ArgumentParser(argparse.ArgumentParser):
    """argparse's parser, refusing a bad command line in one line rather
    than with its usage first."""

    def error(self, message):
        self.exit(2, f"{self.prog}: {one_line(message)} (see --help)\n")


def plain_arguments(usage, doc, count):
    """The arguments of a program that takes up to `count` plain ones, or
    None once --help has printed `doc` or a bad command line was refused;
    sys.exit's status then says which."""
    args = sys.argv[1:]
    if args in (["--help"], ["-h"]):
        print(doc)
        sys.exit(0)
    if len(args) > count or any(arg.startswith("-") or not arg for arg in args):
        print(f"{usage} (see --help)", file=sys.stderr)
        sys.exit(2)
    return args
