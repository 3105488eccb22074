#!/usr/bin/env python3
"""Joins the collector's parts into the one script it runs as, as the build does
(assemble.cmake): the parts in the order PARTS lists them, two blank lines between each
two. Usage: assemble.py <output>"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def parts(folder=HERE):
    """The parts' file names in their order."""
    with open(os.path.join(folder, "PARTS"), encoding="utf-8") as f:
        names = [line.strip() for line in f]
    return [name for name in names if name and not name.startswith("#")]


def assembled(folder=HERE):
    """The joined script's bytes."""
    texts = []
    for name in parts(folder):
        with open(os.path.join(folder, name), "rb") as f:
            texts.append(f.read())
    return b"\n\n".join(texts)


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "wb") as f:
        f.write(assembled())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
