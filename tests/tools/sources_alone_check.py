#!/usr/bin/env python3
"""Compiles each product source on its own, as a build without batches would.

usage: sources_alone_check.py <build folder> [--record FILE] [--update] [--jobs N]

A batched (unity) build compiles a batch of sources as one file, so a source that lacks an
include can borrow it from a source before it in its batch. This check reads the build's
compile_commands.json, finds every product source (under src/) that a batch compiles, and
parses it alone with the batch's own command (its precompiled header included), -fsyntax-only.

Parsing every source alone takes several times the batched build, so the record file keeps
the sources already proven: one line per source, the SHA-256 of everything its parse depends
on (the normalised command, the precompiled header's list, the compiler, the source and every
project header it reaches) and its path. A source whose digest is recorded is passed over; any
other source is parsed. --update rewrites the record with the sources that passed.
Exit status: 0 when every parsed source compiles alone, 1 when one does not, 2 on bad usage.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

INCLUDE = re.compile(rb'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
# Both spellings: a project header reached as <app/...> counts as much as "app/...".
ANY_INCLUDE = re.compile(rb'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)', re.MULTILINE)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Sources:
    def __init__(self, root, build):
        self.root = os.path.realpath(root)
        self.build = os.path.realpath(build)
        self.headers = {}

    def normalised(self, text):
        return text.replace(self.build, "@BUILD@").replace(self.root, "@ROOT@")

    def resolve(self, name, folder, include_dirs):
        # An angled include is looked up in the include folders only, as the compiler does.
        for base in ([folder] if folder else []) + include_dirs:
            candidate = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(candidate):
                return candidate
        return None

    def closure(self, source, include_dirs):
        """The project files a source reaches through its includes, itself included."""
        seen = {}
        stack = [source]
        while stack:
            path = stack.pop()
            if path in seen:
                continue
            if path not in self.headers:
                self.headers[path] = read(path)
            text = self.headers[path]
            seen[path] = text
            for quoted, angled in ANY_INCLUDE.findall(text):
                name = (quoted or angled).decode("utf-8", "replace")
                found = self.resolve(name, os.path.dirname(path) if quoted else None, include_dirs)
                if found and (found.startswith(self.root + os.sep) or found.startswith(self.build + os.sep)):
                    stack.append(found)
        return seen


def batched_sources(entry, root):
    """The product sources a unity file compiles, in order; empty for any other entry."""
    path = entry["file"]
    if not re.search(r"/Unity/unity_[^/]*\.cxx$", path):
        return []
    names = [n.decode() for n in INCLUDE.findall(read(path))]
    return [n for n in names if os.path.realpath(n).startswith(os.path.join(root, "src") + os.sep)]


def alone_command(entry, source):
    """The batch's command, parsing only `source` and writing nothing."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out = []
    skip = False
    for i, word in enumerate(words):
        if skip:
            skip = False
            continue
        if word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if word in ("-MD", "-MMD", "-c") or word == entry["file"]:
            continue
        out.append(word)
    return out + ["-fsyntax-only", "-c", source]


def include_dirs(command, directory):
    dirs = []
    for i, word in enumerate(command):
        value = None
        if word in ("-I", "-isystem", "-iquote") and i + 1 < len(command):
            value = command[i + 1]
        elif word.startswith("-I") and len(word) > 2:
            value = word[2:]
        if value is not None:
            dirs.append(os.path.normpath(os.path.join(directory, value)))
    return dirs


def precompiled_header_list(command, directory):
    for i, word in enumerate(command):
        if word == "-include" and i + 1 < len(command):
            path = os.path.join(directory, command[i + 1])
            if os.path.isfile(path):
                return read(path)
    return b""


def compiler_identity(compiler):
    try:
        return subprocess.run([compiler, "--version"], capture_output=True, timeout=60).stdout
    except (OSError, subprocess.TimeoutExpired):
        return compiler.encode()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    parser.add_argument("--record", help="digests of the sources already proven to compile alone")
    parser.add_argument("--update", action="store_true", help="rewrite the record with what passed")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    args = parser.parse_args()

    commands_file = os.path.join(args.build, "compile_commands.json")
    try:
        entries = json.loads(read(commands_file))
    except (OSError, ValueError) as error:
        print(f"Cannot read {commands_file}: {error}", file=sys.stderr)
        return 2
    sources = Sources(args.root, args.build)
    recorded = {}
    if args.record and os.path.isfile(args.record):
        for line in read(args.record).decode().splitlines():
            parts = line.split(" ", 1)
            if len(parts) == 2:
                recorded[parts[1]] = parts[0]

    identities = {}
    queued = set()
    jobs = []  # (relative path, digest, command, directory)
    for entry in entries:
        batch = batched_sources(entry, sources.root)
        if not batch:
            continue
        directory = entry["directory"]
        words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        compiler = words[0]
        if compiler not in identities:
            identities[compiler] = compiler_identity(compiler)
        dirs = include_dirs(words, directory)
        pch = precompiled_header_list(words, directory)
        for source in batch:
            source = os.path.realpath(source)
            if source in queued:
                continue
            queued.add(source)
            command = alone_command(entry, source)
            digest = hashlib.sha256()
            digest.update(identities[compiler])
            digest.update(sources.normalised(" ".join(command)).encode())
            digest.update(sources.normalised(pch.decode("utf-8", "replace")).encode())
            for path, text in sorted(sources.closure(source, dirs).items()):
                digest.update(sources.normalised(path).encode() + b"\0" + text + b"\0")
            relative = os.path.relpath(source, sources.root)
            jobs.append((relative, digest.hexdigest(), command, directory))

    if not jobs:
        print("No batched product sources in this build: nothing to check.")
        return 0
    to_parse = [job for job in jobs if recorded.get(job[0]) != job[1]]
    print(f"{len(jobs)} batched product sources; {len(jobs) - len(to_parse)} proven before; parsing "
          f"{len(to_parse)} alone with {args.jobs} jobs.", flush=True)

    def parse(job):
        relative, _digest, command, directory = job
        result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        return job, result

    failed = []
    passed = {job[0]: job[1] for job in jobs if job not in to_parse}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for job, result in pool.map(parse, to_parse):
            if result.returncode != 0:
                failed.append(job[0])
                print(f"== {job[0]} does not compile on its own:\n{result.stderr}", flush=True)
            else:
                passed[job[0]] = job[1]

    if args.update and args.record:
        with open(args.record, "w") as f:
            for relative in sorted(passed):
                f.write(f"{passed[relative]} {relative}\n")
    if failed:
        print(f"{len(failed)} of {len(to_parse)} parsed sources compile only beside others in their batch: "
              + ", ".join(sorted(failed)))
        return 1
    print(f"Every batched product source compiles on its own ({len(to_parse)} parsed now).")
    return 0


if __name__ == "__main__":
    sys.exit(main())
