#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes figures a script took from a build into the regions of a page of
the docs that quote them, or with --check says which differ.

A page marks each region with the script's MARK,

    <!-- MARK: NAME -->
    ...
    <!-- MARK: end -->

and each NAME=FILE puts FILE's text there whole. Prints the names of the
regions whose text changed (with --check: would change), one a line, and
leaves the page as it was with --check. Exits 0, or 1 when the page lacks a
region or a file cannot be read, 2 for a bad command line.

Usage: packaging/py regions [--check] MARK PAGE NAME=FILE..."""
import re
import sys
from pathlib import Path

from kesp_dev import cli


def write(page, mark, figures, check=False):
    """Puts each of figures' texts (name to text) into its region of page;
    returns the names whose region held something else."""
    text = page.read_text(encoding="utf-8")
    stale = []
    for name, figure in figures.items():
        pattern = re.compile(r"(<!-- %s: %s -->\n)(.*?)(<!-- %s: end -->)"
                             % (re.escape(mark), re.escape(name), re.escape(mark)), re.S)
        found = pattern.search(text)
        if not found:
            raise LookupError(f"{page} has no region '{name}' between its {mark} markers")
        figure = figure.strip("\n") + "\n"
        if found.group(2) != figure:
            stale.append(name)
        text = text[: found.start(2)] + figure + text[found.end(2):]
    if not check:
        page.write_text(text, encoding="utf-8")
    return stale


def main():
    parser = cli.ArgumentParser(prog="packaging/py regions", description=__doc__.split("\n\n")[0],
                                usage="packaging/py regions [--check] MARK PAGE NAME=FILE...")
    parser.add_argument("--check", action="store_true", help="write nothing; print what differs")
    parser.add_argument("mark", metavar="MARK", help="the markers' word, as in <!-- MARK: NAME -->")
    parser.add_argument("page", metavar="PAGE", type=Path, help="the page of the docs")
    parser.add_argument("figures", metavar="NAME=FILE", nargs="+", help="a region and its text's file")
    args = parser.parse_args()
    figures = {}
    for pair in args.figures:
        name, _, file = pair.partition("=")
        if not name or not file:
            parser.error(f"'{pair}' is not NAME=FILE")
        figures[name] = file
    try:
        texts = {name: Path(file).read_text(encoding="utf-8") for name, file in figures.items()}
        stale = write(args.page, args.mark, texts, args.check)
    except (OSError, LookupError, UnicodeError) as error:
        print(f"regions: {cli.one_line(error)}", file=sys.stderr)
        return 1
    for name in stale:
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
