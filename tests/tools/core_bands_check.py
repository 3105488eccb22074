#!/usr/bin/env python3
"""Proves that the core's bands keep a higher band's headers out of a lower band's reach.

usage: core_bands_check.py <build folder>

The build compiles each band's headers in one source, <build>/src/core/bands/<band>_headers.cpp,
with the band's own command. For each band and the band above it, this takes a header of the
upper band and compiles a one-line source that includes it (-fsyntax-only) with the command of
each: the lower band must fail to find the header, written "core/..." or <core/...>, and the
upper band must compile it.
Exit status: 0 when every case holds, 1 when one does not, 2 when the build has no bands.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

HEADERS_SOURCE = re.compile(r"/src/core/bands/(\w+)_headers\.cpp$")
INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)


def band_commands(build):
    """{band: (words, folder, headers source)} in the order the build lists them."""
    with open(os.path.join(build, "compile_commands.json"), "rb") as f:
        entries = json.load(f)
    bands = {}
    for entry in entries:
        found = HEADERS_SOURCE.search(entry["file"])
        if found:
            words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
            bands[found.group(1)] = (words, entry["directory"], entry["file"])
    return bands


def parse_command(words, source, probe):
    """The band's command, parsing only `probe` and writing nothing."""
    out, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif word not in ("-MD", "-MMD", "-c", source):
            out.append(word)
    return out + ["-fsyntax-only", "-c", probe]


def compile_probe(band, line):
    words, directory, source = band
    with tempfile.TemporaryDirectory() as scratch:
        probe = os.path.join(scratch, "probe.cpp")
        with open(probe, "w") as f:
            f.write(line + "\n")
        result = subprocess.run(parse_command(words, source, probe), cwd=directory,
                                capture_output=True, text=True, timeout=600)
    return result.returncode, result.stderr


def main():
    if len(sys.argv) != 2:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    bands = band_commands(sys.argv[1])
    # A band's root holds every lower band's folders: order the bands by what they reach.
    reach = {band: set(os.listdir(os.path.join(os.path.dirname(bands[band][2]), band, "core"))) for band in bands}
    order = sorted(bands, key=lambda band: len(reach[band]))
    if len(order) < 2:
        print(f"Fewer than two core bands in {sys.argv[1]}/compile_commands.json", file=sys.stderr)
        return 2
    faults = []
    for lower, upper in zip(order, order[1:]):
        # The upper band's headers source lists only its own folders' headers.
        with open(bands[upper][2]) as f:
            header = INCLUDE.findall(f.read())[0]
        for line in (f'#include "{header}"', f"#include <{header}>"):
            code, errors = compile_probe(bands[lower], line)
            missing = header in errors and ("No such file" in errors or "file not found" in errors)
            print(f"{lower}: {line}: {'not found' if missing else 'compiled' if code == 0 else 'failed'}")
            if code == 0 or not missing:
                faults.append(f"{lower} reaches {upper}'s {header} ({line}):\n{errors}")
        code, errors = compile_probe(bands[upper], f'#include "{header}"')
        print(f"{upper}: #include \"{header}\": {'compiled' if code == 0 else 'failed'}")
        if code != 0:
            faults.append(f"{upper} does not compile its own {header}:\n{errors}")
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"Each of {len(order)} core bands stops at its own root.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
