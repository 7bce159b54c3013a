"""The command line of the package's programs, as every program of the
project takes one: --help prints the usage on standard output (exit 0), and
a command line it cannot use is refused in one line on standard error
(exit 2)."""
import argparse
import sys


class ArgumentParser(argparse.ArgumentParser):
    """argparse's parser, refusing a bad command line in one line rather
    than with its usage first."""

    def error(self, message):
        self.exit(2, f"{self.prog}: {message} (see --help)\n")


def plain_arguments(usage, doc, count):
    """The arguments of a program that takes up to `count` plain ones, or
    None once --help has printed `doc` or a bad command line was refused;
    sys.exit's status then says which."""
    args = sys.argv[1:]
    if args in (["--help"], ["-h"]):
        print(doc)
        sys.exit(0)
    if len(args) > count or any(arg.startswith("-") for arg in args):
        print(f"{usage} (see --help)", file=sys.stderr)
        sys.exit(2)
    return args
