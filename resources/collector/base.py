#!/usr/bin/env python3
# Quillmoor's collector: prints one telemetry snapshot per line, read by the app.
#
# It is sent to python3 on standard input with its comment lines removed, so it relies
# on nothing beside itself (no __file__, no comments as data) and on the standard
# library only (Python 3.9 or later). Agents' files are read leniently: what is not
# understood is skipped, and a format that is not understood at all becomes a warning.
# Work grows with what changed: transcripts are read from where the last sample
# stopped, and folders are listed at most every 10 s.

import argparse
import json
import math
import os
import platform
import re
import signal
import socket
import sqlite3
import stat
import sys
import time
from datetime import datetime

SCHEMA_VERSION = 1
MAX_SESSIONS = 64
RECENT_SECONDS = 24 * 3600
LIST_EVERY = 10.0
FIRST_READ_BYTES = 4 * 1024 * 1024
MAX_LINE_BYTES = 2 * 1024 * 1024
MAX_PENDING = 16
MAX_PENDING_BYTES = 65536
LISTENER_EVERY = 5.0
# A newer collector's listener (a reconnect's) is left to it until it is this old: it
# rewrites it every LISTENER_EVERY, and the hook gives up on one 15 s old.
LISTENER_TAKEN_BACK = 10.0
TEXT_LIMIT = 160
BUSIEST = 5
# Agents' files are read at most this much per sample and file; the rest waits for the next.
READ_PER_SAMPLE = 64 * 1024 * 1024
# A message split over several lines repeats its id on neighbouring lines only.
SEEN_MESSAGES = 256
# Kept of a prompt or answer: more than any shown text needs.
KEPT_TEXT = 4000
# Token counts and sizes above this are not real ones; the app reads 64-bit integers.
MAX_COUNT = 2 ** 53
# Most folders and files visited in one listing of Codex's sessions.
MAX_LISTED = 200000
# Longer ids and folders are no agent's: an id is left out, a folder is unknown (PATH_MAX).
MAX_ID = 1024
MAX_PATH = 4096
# Kept of a model name or a plan's name.
NAME_LIMIT = 200
# Nesting past this in a pending request is no request the hook wrote.
MAX_DEPTH = 64
# The app ends the stream at an unfinished line above 2 MiB: every line stays below this.
MAX_OUTPUT_BYTES = 2000000
NOFOLLOW = getattr(os, "O_NOFOLLOW", 0)
NONBLOCK = getattr(os, "O_NONBLOCK", 0)
CLOEXEC = getattr(os, "O_CLOEXEC", 0)
SURROGATE = re.compile("[\ud800-\udfff]")


def now():
    return time.time()


def home():
    return os.path.expanduser("~")


def quillmoor_home():
    return os.path.join(home(), ".quillmoor")


def clean_text(text):
    """Text the app can read: a lone surrogate (a cut emoji, or a byte of a file name that
    is not UTF-8) becomes U+FFFD."""
    try:
        text.encode("utf-8")
        return text
    except UnicodeEncodeError:
        return SURROGATE.sub("\ufffd", text)


def name_text(name):
    """A file name as an id: bytes that are not UTF-8 are written as \\xNN, so two names
    stay two ids."""
    try:
        return os.fsencode(name).decode("utf-8", "backslashreplace")
    except (UnicodeError, TypeError):
        return clean_text(name) if isinstance(name, str) else ""


def path_text(path):
    """A folder for the app to use, or None when it cannot be written as UTF-8 (a path with
    a replacement character would name another folder) or is longer than any real one."""
    if not isinstance(path, str) or not path or len(path) > MAX_PATH:
        return None
    try:
        if len(path.encode("utf-8")) > MAX_PATH:
            return None
    except UnicodeEncodeError:
        return None
    return path


def folder_text(value):
    """A folder as read from an agent's file: None when it is no text or too long to be one."""
    return value if isinstance(value, str) and len(value) <= MAX_PATH else None


def one_line(text, limit=TEXT_LIMIT):
    if not isinstance(text, str):
        return ""
    text = " ".join(clean_text(text[: limit * 8]).split())
    if len(text) > limit:
        text = text[: limit - 1].rstrip() + "…"
    return text


def iso_seconds(value):
    """Seconds since 1970 from an ISO 8601 text or a number (seconds or milliseconds)."""
    if isinstance(value, bool):
        return None
    if isinstance(value, (int, float)):
        if isinstance(value, int) and abs(value) > MAX_COUNT * 1000:
            return None
        value = float(value)
        if not math.isfinite(value):
            return None
        return value / 1000.0 if value > 1e11 else value
    if not isinstance(value, str) or not value:
        return None
    text = value.strip()
    if text.endswith("Z"):
        text = text[:-1] + "+00:00"
    # Python 3.9 reads at most six fraction digits.
    if "." in text:
        head, _, rest = text.partition(".")
        digits = ""
        while rest and rest[0].isdigit():
            digits += rest[0]
            rest = rest[1:]
        text = head + "." + (digits[:6] or "0") + rest
    try:
        moment = datetime.fromisoformat(text)
        if moment.tzinfo is None:
            return None
        return moment.timestamp()
    except (ValueError, OverflowError, OSError):
        return None


def open_regular(path):
    """Every file the collector reads is opened here: without waiting (a FIFO or a device
    in an agent's folder never blocks), without following a link at the end of the path,
    and kept only when the handle is a regular file. Gives (descriptor, status) or None."""
    try:
        fd = os.open(path, os.O_RDONLY | NOFOLLOW | NONBLOCK | CLOEXEC)
    except (OSError, ValueError):
        return None
    try:
        info = os.fstat(fd)
        if stat.S_ISREG(info.st_mode):
            return fd, info
    except OSError:
        pass
    os.close(fd)
    return None


def read_small(path, limit=65536):
    """A whole small file, or None. A file larger than `limit` is refused; what reports no
    size (/proc, /sys) is read up to `limit` bytes."""
    opened = open_regular(path)
    if opened is None:
        return None
    fd, info = opened
    try:
        if info.st_size > limit:
            return None
        chunks = []
        left = limit
        while left > 0:
            chunk = os.read(fd, left)
            if not chunk:
                break
            chunks.append(chunk)
            left -= len(chunk)
        return b"".join(chunks)
    except OSError:
        return None
    finally:
        os.close(fd)


def read_text(path):
    data = read_small(path)
    if data is None:
        return None
    return data.decode("utf-8", "replace").strip()


def read_number(path):
    text = read_text(path)
    if text is None:
        return None
    try:
        return float(text)
    except ValueError:
        return None


def no_constant(name):
    # NaN and Infinity are no values the app reads: such a field is unreadable.
    return None


def finite_float(text):
    value = float(text)
    return value if math.isfinite(value) else None


def load_json(data):
    try:
        # Integers are taken as written (a count too large is refused where it is used):
        # a hook for them would slow every line.
        return json.loads(data, parse_constant=no_constant, parse_float=finite_float)
    except (ValueError, UnicodeDecodeError, RecursionError, TypeError):
        return None


class TooDeep(ValueError):
    """A value nested deeper than MAX_DEPTH."""


def clean(value, depth=0):
    """A copy the app's strict reader accepts: text without lone surrogates, no non-finite
    or out-of-range number (such a member or item is left out). TooDeep past MAX_DEPTH
    levels, long before the interpreter's recursion limit."""
    if depth > MAX_DEPTH:
        raise TooDeep()
    if isinstance(value, str):
        return clean_text(value)
    if isinstance(value, bool) or value is None:
        return value
    if isinstance(value, int):
        return value if -MAX_COUNT <= value <= MAX_COUNT else DROP
    if isinstance(value, float):
        return value if math.isfinite(value) else DROP
    if isinstance(value, dict):
        result = {}
        for key, item in value.items():
            if not isinstance(key, str):
                continue
            item = clean(item, depth + 1)
            if item is not DROP:
                result[clean_text(key)] = item
        return result
    if isinstance(value, (list, tuple)):
        return [item for item in (clean(v, depth + 1) for v in value) if item is not DROP]
    return DROP


DROP = object()


# --- incremental JSON lines ---


class LineFile:
    """Reads a JSON-lines file from where the previous read stopped.

    A file that shrank, was replaced or was rewritten in place starts over from its
    beginning; a half-written last line waits for the rest; the first read of a large
    file starts 4 MiB before its end."""

    # Bytes before the offset kept to notice a file truncated and written again.
    MARK_BYTES = 64

    def __init__(self, path):
        self.path = path
        self.inode = None
        self.offset = 0
        self.partial = b""
        self.size = 0
        self.mtime = 0.0
        self.truncated_start = False
        self.mark = b""

    def start_over(self, identity, size, first):
        self.inode = identity
        self.offset = 0
        self.partial = b""
        self.mark = b""
        self.truncated_start = False
        if first and size > FIRST_READ_BYTES:
            self.offset = size - FIRST_READ_BYTES
            self.truncated_start = True

    def rewritten(self, fd):
        """Whether the bytes just before the offset are no longer those read there."""
        if not self.mark:
            return False
        try:
            return os.pread(fd, len(self.mark), self.offset - len(self.mark)) != self.mark
        except OSError:
            return True

    def read(self, handle, restart):
        """Hands each complete, decodable line to handle(entry); calls restart() first when the
        file was replaced, shrank or was rewritten, so what was read of it before is forgotten.
        A line that handle() cannot take is skipped."""
        opened = open_regular(self.path)
        if opened is None:
            return
        fd, info = opened
        try:
            self.read_open(fd, info, handle, restart)
        except OSError:
            pass
        finally:
            os.close(fd)

    def read_open(self, fd, info, handle, restart):
        identity = (info.st_dev, info.st_ino)
        if self.inode is None:
            self.start_over(identity, info.st_size, True)
        elif self.inode != identity or info.st_size < self.offset or (
                (info.st_size != self.size or info.st_mtime != self.mtime) and self.rewritten(fd)):
            restart()
            self.start_over(identity, info.st_size, False)
        self.mtime = info.st_mtime
        self.size = info.st_size
        if info.st_size <= self.offset:
            return
        os.lseek(fd, self.offset, os.SEEK_SET)
        skip_first = self.truncated_start and self.offset > 0 and not self.partial
        budget = READ_PER_SAMPLE
        while budget > 0:
            chunk = os.read(fd, min(1 << 20, budget))
            if not chunk:
                break
            budget -= len(chunk)
            self.offset += len(chunk)
            self.mark = (self.mark + chunk)[-self.MARK_BYTES:]
            data = self.partial + chunk
            lines = data.split(b"\n")
            self.partial = lines.pop()
            if len(self.partial) > MAX_LINE_BYTES:
                # A line this long is not one we could use; drop it as it grows.
                self.partial = b""
            for line in lines:
                if skip_first:
                    skip_first = False
                    continue
                if not line.strip():
                    continue
                entry = load_json(line)
                if isinstance(entry, dict):
                    try:
                        handle(entry)
                    except Exception:  # one odd line must never end the collector
                        continue
        if skip_first:
            self.partial = b""
        self.truncated_start = False
