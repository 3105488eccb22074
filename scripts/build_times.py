#!/usr/bin/env python3
"""Where a clean build's time went, from the .ninja_log of a build folder.

usage: scripts/build_times.py <build folder> [--top N]

Prints the total of every step's time (what a one-core build would take), the slowest
steps (compiles and links) and the time per target. Run it after a clean build: ninja
keeps only the latest run of each step.
"""
import argparse
import collections
import os
import re
import sys


def target_of(output):
    match = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
    if match:
        return match.group(1)
    match = re.search(r"([^/]+)_autogen", output)
    if match:
        return match.group(1) + " (moc)"
    name = os.path.basename(output)
    match = re.fullmatch(r"lib(.+)\.a", name)
    return match.group(1) if match else name


def kind_of(output):
    if output.endswith((".o", ".gch")):
        return "compile"
    if output.startswith("bin/") or output.endswith(".a"):
        return "link"
    return "other"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--top", type=int, default=20)
    args = parser.parse_args()
    steps = {}
    with open(os.path.join(args.build, ".ninja_log"), encoding="utf-8") as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 4:
                continue
            start, end, output = int(fields[0]), int(fields[1]), fields[3]
            steps[output] = (start, end)
    if not steps:
        sys.exit("no steps in the log")
    first = min(start for start, _ in steps.values())
    last = max(end for _, end in steps.values())
    total = sum(end - start for start, end in steps.values())
    per_kind = collections.Counter()
    per_target = collections.Counter()
    count_target = collections.Counter()
    for output, (start, end) in steps.items():
        per_kind[kind_of(output)] += end - start
        per_target[target_of(output)] += end - start
        count_target[target_of(output)] += 1
    print(f"{len(steps)} steps, {(last - first) / 1000:.0f} s wall, {total / 1000:.0f} s summed "
          + ", ".join(f"{kind} {ms / 1000:.0f} s" for kind, ms in per_kind.most_common()))
    print(f"\nslowest {args.top} steps (s):")
    slowest = sorted(steps.items(), key=lambda item: item[1][0] - item[1][1])[: args.top]
    for output, (start, end) in slowest:
        print(f"{(end - start) / 1000:7.1f}  {kind_of(output):7}  {output}")
    print(f"\nslowest {args.top} targets (s summed, steps):")
    for target, ms in per_target.most_common(args.top):
        print(f"{ms / 1000:7.1f}  {count_target[target]:4}  {target}")


if __name__ == "__main__":
    main()
