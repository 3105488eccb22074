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


# --- sessions ---


def empty_usage():
    return {"input_tokens": 0, "cached_input_tokens": 0, "output_tokens": 0,
            "reasoning_output_tokens": 0, "total_tokens": 0}


def as_int(value):
    """A token count, or 0 when the value is none."""
    if isinstance(value, bool):
        return 0
    if isinstance(value, int):
        return value if 0 <= value <= MAX_COUNT else 0
    if isinstance(value, float) and math.isfinite(value) and 0 <= value <= MAX_COUNT:
        return int(value)
    return 0


def as_count(value):
    """A positive whole number such as a context window, or None."""
    if isinstance(value, int) and not isinstance(value, bool) and 0 < value <= MAX_COUNT:
        return value
    return None


def as_percent(value):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return None
    try:
        value = float(value)
    except OverflowError:
        return None
    return value if math.isfinite(value) else None


def bounded_usage(usage):
    return {key: min(value, MAX_COUNT) for key, value in usage.items()}


def kept(text):
    return text[:KEPT_TEXT] if isinstance(text, str) else text


def pending_requests():
    """The waiting approval requests, by session id and as sent to the app."""
    folder = os.path.join(quillmoor_home(), "approvals", "pending")
    found = []
    try:
        names = sorted(os.listdir(folder))
    except OSError:
        return found
    uid = os.getuid() if hasattr(os, "getuid") else None
    for name in names:
        if not name.endswith(".json"):
            continue
        path = os.path.join(folder, name)
        opened = open_regular(path)
        if opened is None:
            continue
        fd, info = opened
        try:
            if info.st_size > MAX_PENDING_BYTES:
                continue
            if uid is not None and info.st_uid != uid:
                continue
            data = os.read(fd, MAX_PENDING_BYTES + 1)
        except OSError:
            continue
        finally:
            os.close(fd)
        if len(data) > MAX_PENDING_BYTES:
            continue
        try:
            request = clean(load_json(data))
        except (TooDeep, RecursionError):
            continue
        # Written again, numbers can grow ("1e15" becomes "1000000000000000.0").
        if not isinstance(request, dict) or len(dumped(request)) > MAX_PENDING_BYTES:
            continue
        pid = request.get("pid")
        if isinstance(pid, int) and not isinstance(pid, bool):
            if not process_alive(pid):
                continue
        found.append(request)
        if len(found) >= MAX_PENDING:
            break
    return found


def process_alive(pid):
    if pid <= 0 or pid > 2147483647:
        return False
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    except OSError:
        return False
    return True


def waiting_activity(request):
    return "Needs you: " + one_line(request.get("summary") or request.get("tool_name") or "a request", 120)


def request_session(request):
    value = request.get("session_id", request.get("sessionId"))
    return value if isinstance(value, str) else None


class TranscriptSession:
    """One agent session read from its JSON-lines file; a replaced file starts it over."""

    def __init__(self, path):
        self.file = LineFile(path)
        self.reset()

    def reset(self):
        raise NotImplementedError

    def handle(self, entry):
        raise NotImplementedError

    def update(self):
        self.file.read(self.handle, self.reset)

    def add_turn_and_place(self, thread, status):
        """The fields both agents report alike: the running turn, the error, the folder."""
        if status in ("working", "waiting") and self.turn_started_at is not None:
            thread["turn_started_at"] = self.turn_started_at
        if status == "failed" and self.error:
            thread["error"] = self.error
        if path_text(self.cwd):
            thread["cwd"] = self.cwd
        if isinstance(self.branch, str) and self.branch:
            thread["branch"] = one_line(self.branch, 200)


class ClaudeSession(TranscriptSession):
    def __init__(self, path):
        self.id = name_text(os.path.splitext(os.path.basename(path))[0])
        super().__init__(path)

    def reset(self):
        # The latest message keys only, oldest first: a message's lines are neighbours.
        self.seen_messages = {}
        self.usage = empty_usage()
        self.usage_known = False
        self.context_tokens = None
        self.model = None
        self.summary = None
        self.first_prompt = None
        self.cwd = None
        self.branch = None
        self.last_kind = None  # prompt, tool_result, assistant_text, assistant_tool, error, interrupted
        self.last_text = ""
        self.last_tool = None
        self.open_tools = {}
        self.last_output_at = None
        self.turn_started_at = None
        self.error = None
        self.tasks = None
        self.last_time = None

    def handle(self, entry):
        kind = entry.get("type")
        moment = iso_seconds(entry.get("timestamp"))
        if moment is not None:
            self.last_time = moment
        if kind == "summary":
            if isinstance(entry.get("summary"), str):
                self.summary = kept(entry["summary"])
            return
        if entry.get("isSidechain"):
            return
        if isinstance(entry.get("cwd"), str):
            self.cwd = folder_text(entry["cwd"])
        if isinstance(entry.get("gitBranch"), str) and entry["gitBranch"]:
            self.branch = entry["gitBranch"]
        message = entry.get("message")
        if not isinstance(message, dict):
            if kind == "system" and entry.get("level") == "error":
                self.last_kind = "error"
                self.error = one_line(entry.get("content"))
            return
        if kind == "user":
            self.handle_user(message, moment, entry)
        elif kind == "assistant":
            self.handle_assistant(message, moment, entry)

    def handle_user(self, message, moment, entry):
        content = message.get("content")
        if isinstance(content, str):
            text = content
            results = []
        elif isinstance(content, list):
            text = " ".join(b["text"] for b in content
                            if isinstance(b, dict) and b.get("type") == "text" and isinstance(b.get("text"), str))
            results = [b for b in content if isinstance(b, dict) and b.get("type") == "tool_result"]
        else:
            return
        for result in results:
            if isinstance(result.get("tool_use_id"), str):
                self.open_tools.pop(result["tool_use_id"], None)
        if results and not text.strip():
            self.last_kind = "tool_result"
            return
        if entry.get("isMeta") or text.lstrip().startswith("<"):
            return
        if "[Request interrupted by user" in text:
            self.last_kind = "interrupted"
            self.open_tools.clear()
            return
        if self.first_prompt is None and text.strip():
            self.first_prompt = kept(text)
        self.last_kind = "prompt"
        self.turn_started_at = moment
        self.error = None

    def handle_assistant(self, message, moment, entry):
        model = message.get("model")
        if isinstance(model, str) and model and not model.startswith("<"):
            self.model = model
        usage = message.get("usage")
        key = tuple(v if isinstance(v, str) else None for v in (message.get("id"), entry.get("requestId")))
        if isinstance(usage, dict) and key not in self.seen_messages:
            if key != (None, None):
                self.seen_messages[key] = None
                if len(self.seen_messages) > SEEN_MESSAGES:
                    del self.seen_messages[next(iter(self.seen_messages))]
            fresh = as_int(usage.get("input_tokens"))
            written = as_int(usage.get("cache_creation_input_tokens"))
            cached = as_int(usage.get("cache_read_input_tokens"))
            output = as_int(usage.get("output_tokens"))
            self.usage["input_tokens"] += fresh + written + cached
            self.usage["cached_input_tokens"] += cached
            self.usage["output_tokens"] += output
            self.usage["total_tokens"] += fresh + written + cached + output
            self.usage_known = True
            self.context_tokens = fresh + written + cached
        self.last_output_at = moment
        if entry.get("isApiErrorMessage"):
            self.last_kind = "error"
            self.error = one_line(self.text_of(message)) or "The request failed"
            return
        content = message.get("content")
        tools = [b for b in content if isinstance(b, dict) and b.get("type") == "tool_use"] if isinstance(content, list) else []
        for tool in tools:
            name = tool.get("name") if isinstance(tool.get("name"), str) else "tool"
            tool_input = tool.get("input") if isinstance(tool.get("input"), dict) else {}
            if isinstance(tool.get("id"), str):
                self.open_tools[tool["id"]] = name
            self.last_tool = (name, tool_input)
            if name == "TodoWrite" and isinstance(tool_input.get("todos"), list):
                todos = [t for t in tool_input["todos"] if isinstance(t, dict)]
                done = sum(1 for t in todos if t.get("status") == "completed")
                self.tasks = [done, len(todos)]
        if tools:
            self.last_kind = "assistant_tool"
        else:
            text = self.text_of(message)
            if text.strip():
                self.last_text = kept(text)
            self.last_kind = "assistant_text"

    @staticmethod
    def text_of(message):
        content = message.get("content")
        if isinstance(content, str):
            return content
        if isinstance(content, list):
            return " ".join(b["text"] for b in content
                            if isinstance(b, dict) and b.get("type") == "text" and isinstance(b.get("text"), str))
        return ""

    def thread(self, waiting_for, at):
        updated = self.file.mtime or self.last_time or at
        age = at - updated
        subagents = sum(1 for name in self.open_tools.values() if name == "Task")
        if waiting_for is not None:
            status, activity = "waiting", waiting_activity(waiting_for)
        elif self.last_kind == "error":
            status, activity = "failed", self.error or "The request failed"
        elif self.last_kind == "interrupted":
            status, activity = "stopped", "Stopped by the user"
        elif self.last_kind == "assistant_text":
            status, activity = "completed", one_line(self.last_text, 120) or "Finished"
        elif self.last_kind in ("assistant_tool", "prompt", "tool_result"):
            # A turn in progress; a transcript silent for long belonged to a process that ended.
            limit = 900 if self.open_tools else 300
            status = "working" if age < limit else "unknown"
            activity = self.describe_tool() if self.open_tools else "Thinking"
        else:
            status, activity = "unknown", "No activity yet"
        project = one_line(os.path.basename(self.cwd.rstrip("/")) if self.cwd else os.path.basename(os.path.dirname(self.file.path)))
        thread = {
            "id": self.id,
            "agent": "claude",
            "title": one_line(self.summary or self.first_prompt or project or "Claude session", 100),
            "project": project,
            "status": status,
            "activity": activity,
            "updated_at": updated,
        }
        if self.model:
            thread["model"] = one_line(self.model, NAME_LIMIT)
            thread["context_window"] = 1000000 if "[1m]" in self.model else 200000
        if self.usage_known:
            thread["usage"] = bounded_usage(self.usage)
        if self.context_tokens is not None:
            thread["context_tokens"] = min(self.context_tokens, MAX_COUNT)
        if self.last_output_at is not None:
            thread["last_output_at"] = self.last_output_at
        if status == "working" and self.open_tools:
            thread["tool_running"] = True
        self.add_turn_and_place(thread, status)
        if self.tasks:
            thread["tasks"] = list(self.tasks)
        if subagents:
            thread["agents"] = subagents
        return thread

    def describe_tool(self):
        if not self.last_tool:
            return "Running a tool"
        name, tool_input = self.last_tool
        detail = tool_input.get("command") or tool_input.get("file_path") or tool_input.get("pattern") or tool_input.get("description")
        if isinstance(detail, str) and detail:
            return one_line(name + ": " + detail, 120)
        return "Running " + name


class CodexSession(TranscriptSession):
    def __init__(self, path):
        name = name_text(os.path.splitext(os.path.basename(path))[0])
        # rollout-YYYY-MM-DDThh-mm-ss-<uuid>
        self.id = name[-36:] if len(name) >= 36 else name
        super().__init__(path)

    def reset(self):
        self.cwd = None
        self.branch = None
        self.model = None
        self.title = None
        self.status = None
        self.activity = ""
        self.usage = None
        self.context_tokens = None
        self.context_window = None
        self.turn_started_at = None
        self.last_output_at = None
        self.error = None
        self.limits = None
        self.limits_at = None
        self.last_time = None

    def handle(self, entry):
        moment = iso_seconds(entry.get("timestamp"))
        if moment is not None:
            self.last_time = moment
        payload = entry.get("payload")
        if not isinstance(payload, dict):
            return
        kind = entry.get("type")
        if kind == "session_meta":
            if isinstance(payload.get("id"), str) and payload["id"] and len(payload["id"]) <= MAX_ID:
                self.id = clean_text(payload["id"])
            if isinstance(payload.get("cwd"), str):
                self.cwd = folder_text(payload["cwd"])
            git = payload.get("git")
            if isinstance(git, dict) and isinstance(git.get("branch"), str):
                self.branch = git["branch"]
        elif kind == "turn_context":
            if isinstance(payload.get("model"), str):
                self.model = payload["model"]
            if isinstance(payload.get("cwd"), str):
                self.cwd = folder_text(payload["cwd"])
        elif kind == "event_msg":
            self.handle_event(payload, moment)

    def handle_event(self, payload, moment):
        kind = payload.get("type")
        if kind == "task_started":
            self.status = "working"
            self.turn_started_at = moment
            self.error = None
            window = as_count(payload.get("model_context_window"))
            if window is not None:
                self.context_window = window
        elif kind == "task_complete":
            self.status = "completed"
            message = payload.get("last_agent_message")
            if isinstance(message, str) and message.strip():
                self.activity = one_line(message, 120)
        elif kind == "turn_aborted":
            self.status = "stopped"
            self.activity = "Stopped by the user"
        elif kind in ("error", "stream_error"):
            self.status = "failed"
            self.error = one_line(payload.get("message")) or "The turn failed"
        elif kind == "user_message":
            message = payload.get("message")
            if isinstance(message, str) and message.strip() and not message.lstrip().startswith("<"):
                if self.title is None:
                    self.title = kept(message)
        elif kind == "agent_message":
            self.last_output_at = moment
            message = payload.get("message")
            if isinstance(message, str) and message.strip():
                self.activity = one_line(message, 120)
        elif kind == "token_count":
            info = payload.get("info")
            if isinstance(info, dict):
                total = info.get("total_token_usage")
                if isinstance(total, dict):
                    self.usage = {key: as_int(total.get(key)) for key in empty_usage()}
                last = info.get("last_token_usage")
                if isinstance(last, dict):
                    self.context_tokens = as_int(last.get("input_tokens"))
                window = as_count(info.get("model_context_window"))
                if window is not None:
                    self.context_window = window
            limits = payload.get("rate_limits")
            if isinstance(limits, dict):
                self.limits = limits
                self.limits_at = moment

    def thread(self, waiting_for, at):
        updated = self.file.mtime or self.last_time or at
        status = self.status or "unknown"
        activity = self.activity
        if waiting_for is not None:
            status, activity = "waiting", waiting_activity(waiting_for)
        elif status == "working" and at - updated > 900:
            status = "unknown"
        if status == "failed":
            activity = self.error or activity
        project = one_line(os.path.basename(self.cwd.rstrip("/"))) if isinstance(self.cwd, str) else ""
        thread = {
            "id": self.id,
            "agent": "codex",
            "title": one_line(self.title or project or "Codex session", 100),
            "project": project,
            "status": status,
            "activity": activity or ("Working" if status == "working" else "Finished"),
            "updated_at": updated,
        }
        if self.model:
            thread["model"] = one_line(self.model, NAME_LIMIT)
        if self.usage is not None:
            thread["usage"] = bounded_usage(self.usage)
        if self.context_tokens is not None:
            thread["context_tokens"] = self.context_tokens
        if self.context_window is not None:
            thread["context_window"] = self.context_window
        if self.last_output_at is not None:
            thread["last_output_at"] = self.last_output_at
        self.add_turn_and_place(thread, status)
        return thread

    def agent_limits(self):
        if not isinstance(self.limits, dict):
            return None
        result = {}
        for key in ("primary", "secondary"):
            window = self.limits.get(key)
            if not isinstance(window, dict):
                continue
            used = as_percent(window.get("used_percent"))
            if used is None:
                continue
            minutes = window.get("window_minutes")
            name = {300: "five_hour", 10080: "weekly"}.get(minutes) if isinstance(minutes, int) else None
            if name is None:
                name = "five_hour" if key == "primary" else "weekly"
            entry = {"used_percent": float(used)}
            resets = iso_seconds(window.get("resets_at")) if window.get("resets_at") is not None else None
            if resets is None:
                seconds = as_percent(window.get("resets_in_seconds"))
                if seconds is not None and self.limits_at is not None:
                    resets = self.limits_at + seconds
            if resets is not None:
                entry["resets_at"] = resets
            result[name] = entry
        if not result:
            return None
        result["observed_at"] = self.limits_at if self.limits_at is not None else now()
        result["source"] = "session log"
        plan = one_line(self.limits.get("plan_type"), NAME_LIMIT)
        if plan:
            result["plan"] = plan
        return result


# --- folders of the agents ---


def claude_roots():
    configured = os.environ.get("CLAUDE_CONFIG_DIR", "")
    roots = [os.path.expanduser(p.strip()) for p in configured.split(",") if p.strip()]
    if not roots:
        roots = [os.path.join(home(), ".claude"), os.path.join(home(), ".config", "claude")]
    seen = []
    for root in roots:
        if root not in seen:
            seen.append(root)
    return seen


def codex_root():
    return os.path.expanduser(os.environ.get("CODEX_HOME") or os.path.join(home(), ".codex"))


def opencode_root():
    data = os.environ.get("XDG_DATA_HOME") or os.path.join(home(), ".local", "share")
    return os.path.join(data, "opencode")


def recent_files(paths, at):
    """The files changed in the last 24 hours, with their modification times."""
    found = []
    for path in paths:
        try:
            info = os.lstat(path)
        except OSError:
            continue
        if stat.S_ISREG(info.st_mode) and at - info.st_mtime < RECENT_SECONDS:
            found.append(path)
    return found


def list_claude(at):
    paths = []
    for root in claude_roots():
        projects = os.path.join(root, "projects")
        try:
            for project in os.scandir(projects):
                if not project.is_dir(follow_symlinks=False):
                    continue
                for folder, dirs, files in os.walk(project.path):
                    # Subagent transcripts live in deeper folders; sessions are one level down.
                    dirs[:] = [] if folder != project.path else dirs
                    paths.extend(os.path.join(folder, f) for f in files if f.endswith(".jsonl"))
        except OSError:
            continue
    return recent_files(paths, at)


def list_codex(at):
    """The rollouts changed in the last 24 hours anywhere under the sessions folder: a
    resumed session keeps writing the rollout in the day folder where it began."""
    root = os.path.join(codex_root(), "sessions")
    paths = []
    folders = [(root, 0)]
    visited = 0
    while folders and visited < MAX_LISTED:
        folder, depth = folders.pop()
        try:
            with os.scandir(folder) as entries:
                for entry in entries:
                    visited += 1
                    if visited >= MAX_LISTED:
                        break
                    try:
                        if entry.is_dir(follow_symlinks=False):
                            if depth < 5:
                                folders.append((entry.path, depth + 1))
                        elif entry.name.startswith("rollout-") and entry.name.endswith(".jsonl"):
                            info = entry.stat(follow_symlinks=False)
                            if stat.S_ISREG(info.st_mode) and at - info.st_mtime < RECENT_SECONDS:
                                paths.append(entry.path)
                    except OSError:
                        continue
        except OSError:
            continue
    return paths


# How much of OpenCode's database a read maps at most.
OPENCODE_MAPPED_BYTES = 256 * 1024 * 1024
# How often the messages of OpenCode sessions not at work are looked over for rewrites.
OPENCODE_SWEEP_SECONDS = 30.0


def opencode_digest(message, order):
    """The little of one OpenCode message that its session's line needs."""
    if not isinstance(message, dict):
        return None
    times = message.get("time") if isinstance(message.get("time"), dict) else {}
    tokens = message.get("tokens")
    counted = None
    if isinstance(tokens, dict):
        cache = tokens.get("cache") if isinstance(tokens.get("cache"), dict) else {}
        counted = (as_int(tokens.get("input")), as_int(cache.get("read")), as_int(cache.get("write")),
                   as_int(tokens.get("output")), as_int(tokens.get("reasoning")))
    error = None
    if isinstance(message.get("error"), dict):
        data = message["error"].get("data")
        name = message["error"].get("name")
        if isinstance(data, dict) and isinstance(data.get("message"), str):
            text = one_line(data["message"])
        else:
            text = one_line(name) or "The request failed"
        error = (name if isinstance(name, str) else None, text)
    model = message.get("modelID") if isinstance(message.get("modelID"), str) else None
    role = message.get("role") if isinstance(message.get("role"), str) else None
    completed = times.get("completed")
    # Kept for every message of every shown session: flat, with shared texts.
    return (order[0], order[1], intern(role), iso_seconds(times.get("created")), completed is not None,
            iso_seconds(completed), counted, intern(kept(model)), error)


def intern(text):
    return sys.intern(text) if isinstance(text, str) and len(text) < 200 else text


class OpenCodeSession:
    """One OpenCode session: its row, a digest per message and what they add up to."""

    def __init__(self):
        self.signature = None
        self.cursor = None
        self.digests = {}
        self.row = {}
        self.summary = None
        self.shown = None

    def changed(self):
        self.summary = None
        self.shown = None

    def readable(self, at):
        """The session's line as readable_thread gives it, kept while nothing it shows moved:
        its row, its messages and, for a session at work, whether it went quiet."""
        row = self.row
        updated = iso_seconds(row.get("time_updated")) or at
        working = self.summary is None or self.summary["status"] == "working"
        key = (tuple(row.items()), updated, working and at - updated > 900)
        if self.shown is None or self.shown[0] != key:
            self.shown = (key, readable_thread(self.thread(at)))
        return self.shown[1]

    def summarize(self):
        usage = empty_usage()
        summary = {"usage_known": False, "model": None, "status": "unknown", "activity": "No activity yet",
                   "error": None, "turn_started": None, "last_output": None, "context": None}
        for _, _, role, created, completed, completed_at, tokens, model, error in sorted(
                d for d in self.digests.values() if d is not None):
            if role == "user":
                summary["turn_started"] = created
                summary["status"], summary["activity"] = "working", "Thinking"
                continue
            if role != "assistant":
                continue
            if model:
                summary["model"] = model
            if tokens is not None:
                fresh, read, write, output, reasoning = tokens
                usage["input_tokens"] += fresh + read + write
                usage["cached_input_tokens"] += read
                usage["output_tokens"] += output
                usage["reasoning_output_tokens"] += reasoning
                usage["total_tokens"] += fresh + read + write + output + reasoning
                summary["usage_known"] = True
                summary["context"] = fresh + read + write
            if error is not None:
                name, text = error
                if name == "MessageAbortedError":
                    summary["status"], summary["error"], summary["activity"] = "stopped", None, "Stopped by the user"
                else:
                    summary["status"], summary["error"], summary["activity"] = "failed", text, text
            elif completed:
                summary["status"], summary["activity"] = "completed", "Finished"
                summary["last_output"] = completed_at
            else:
                summary["status"], summary["activity"] = "working", "Working"
                summary["last_output"] = created
        summary["usage"] = bounded_usage(usage)
        return summary

    def working(self):
        return self.summary is not None and self.summary["status"] == "working"

    def thread(self, at):
        if self.summary is None:
            self.summary = self.summarize()
        summary = self.summary
        row = self.row
        updated = iso_seconds(row.get("time_updated")) or at
        directory = folder_text(row.get("directory")) or ""
        project = one_line(os.path.basename(directory.rstrip("/")))
        status = summary["status"]
        if status == "working" and at - updated > 900:
            status = "unknown"
        thread = {
            "id": clean_text(row["id"]),
            "agent": "opencode",
            "title": one_line(row.get("title") or project or "OpenCode session", 100),
            "project": project,
            "status": status,
            "activity": summary["activity"],
            "updated_at": updated,
        }
        if summary["model"]:
            thread["model"] = one_line(summary["model"], NAME_LIMIT)
        if summary["usage_known"]:
            thread["usage"] = dict(summary["usage"])
        if summary["context"] is not None:
            thread["context_tokens"] = min(summary["context"], MAX_COUNT)
        if summary["last_output"] is not None:
            thread["last_output_at"] = summary["last_output"]
        if status == "working" and summary["turn_started"] is not None:
            thread["turn_started_at"] = summary["turn_started"]
        if summary["error"] and status == "failed":
            thread["error"] = summary["error"]
        if path_text(directory):
            thread["cwd"] = directory
        return thread


class OpenCodeReader:
    """Reads OpenCode's sessions from its database, or from the older JSON tree.

    Work follows change: a session's messages are read again only when its row or its
    messages' count moved, while it is at work, or on a sweep every OPENCODE_SWEEP_SECONDS
    (in the tree: when its files moved), and then only the messages changed since; tokens
    add up over all of a session's messages. sessions() gives each session's line as
    readable_thread does (None where it is unreadable)."""

    def __init__(self):
        self.warning = None
        self.known = {}
        self.layout = None
        self.swept_at = None

    def sessions(self, at):
        root = opencode_root()
        database = os.path.join(root, "opencode.db")
        self.warning = None
        try:
            info = os.stat(database)
        except OSError:
            info = None
        if info is not None and stat.S_ISREG(info.st_mode) and info.st_size > 0:
            return self.keep("database", self.from_database(database, at), at)
        storage = os.path.join(root, "storage")
        if os.path.isdir(storage):
            return self.keep("storage", self.from_storage(storage, at), at)
        self.known = {}
        return []

    def keep(self, layout, states, at):
        self.layout = layout
        self.known = states
        threads = []
        for state in states.values():
            try:
                threads.append(state.readable(at))
            except Exception:  # one odd session must never end the collector
                continue
        return threads

    def from_database(self, path, at):
        if self.layout != "database":
            self.known = {}
        try:
            uri = "file:" + path.replace("?", "%3f").replace("#", "%23") + "?mode=ro"
            connection = sqlite3.connect(uri, uri=True, timeout=0.5)
        except sqlite3.Error:
            self.warning = "The OpenCode database could not be opened."
            return {}
        try:
            # Read through a mapping, not copied page by page: the change marks below
            # visit every message of every shown session on each sample.
            connection.execute("PRAGMA mmap_size = %d" % OPENCODE_MAPPED_BYTES)
            columns = {row[1] for row in connection.execute("PRAGMA table_info(session)")}
            if not {"id", "time_updated"} <= columns:
                self.warning = "The OpenCode database has a format Quillmoor does not know."
                return {}
            wanted = [c for c in ("id", "title", "directory", "time_updated", "time_created", "parent_id") if c in columns]
            since = (at - RECENT_SECONDS) * 1000.0
            query = "SELECT %s FROM session WHERE time_updated >= ?" % ", ".join(wanted)
            if "parent_id" in columns:
                query += " AND parent_id IS NULL"
            query += " ORDER BY time_updated DESC LIMIT %d" % MAX_SESSIONS
            rows = [dict(zip(wanted, row)) for row in connection.execute(query, (since,))]
            rows = [row for row in rows if isinstance(row["id"], str)]
            message_columns = {row[1] for row in connection.execute("PRAGMA table_info(message)")}
            has_messages = {"session_id", "data"} <= message_columns
            timed = "time_updated" in message_columns
            marks = {}
            if has_messages and rows:
                # Messages that came or went, counted in the session index alone: no row is read
                # for it (a message's rowid beside the count takes three times as long).
                marks = {session: (count,) for session, count in connection.execute(
                    "SELECT session_id, COUNT(*) FROM message WHERE session_id IN (%s) GROUP BY session_id"
                    % ", ".join("?" * len(rows)), [row["id"] for row in rows])}
            # A message rewritten in place shows only in its row's time, which only reading the
            # session's rows finds: done on every sample for a session at work (where OpenCode
            # writes while it streams), and for the others every OPENCODE_SWEEP_SECONDS.
            sweep = self.swept_at is None or not 0 <= at - self.swept_at < OPENCODE_SWEEP_SECONDS
            if sweep:
                self.swept_at = at
            states = {}
            for row in rows:
                state = self.known.get(row["id"]) or OpenCodeSession()
                signature = (row.get("time_updated"), marks.get(row["id"]))
                changed = signature != state.signature
                if has_messages and (changed or (timed and (sweep or state.working()))):
                    if self.read_messages(connection, state, row["id"], marks.get(row["id"]), message_columns):
                        changed = True
                if changed:
                    state.signature = signature
                    state.changed()
                state.row = row
                states[row["id"]] = state
            return states
        except sqlite3.Error:
            self.warning = "The OpenCode database could not be read."
            return {}
        finally:
            connection.close()

    @staticmethod
    def read_messages(connection, state, session, mark, columns):
        """Reads the session's messages written since the last read (all of them when some
        went away, or the table has no time of change); True when a digest changed."""
        key = "id" if "id" in columns else "rowid"
        order = "time_created" if "time_created" in columns else "rowid"
        stamp = "time_updated" if "time_updated" in columns else "NULL"
        count = mark[0] if mark else 0
        query = "SELECT %s, %s, %s, data FROM message WHERE session_id = ?" % (key, order, stamp)
        arguments = [session]
        since = state.cursor is not None and stamp != "NULL" and count >= len(state.digests)
        changed = not since
        if since:
            query += " AND time_updated >= ?"
            arguments.append(state.cursor)
        else:
            state.digests = {}
            state.cursor = None
        for identifier, created, updated, data in connection.execute(query, arguments):
            message = load_json(data) if isinstance(data, (str, bytes)) else None
            order_key = (created if isinstance(created, (int, float)) else 0, str(identifier))
            # An unreadable message keeps its place (None) so that the rows still add up.
            digest = opencode_digest(message, order_key)
            if identifier not in state.digests or state.digests[identifier] != digest:
                state.digests[identifier] = digest
                changed = True
            if isinstance(updated, (int, float)) and (state.cursor is None or updated > state.cursor):
                state.cursor = updated
        if since and len(state.digests) != count:
            # Rows came and went between two reads: count them all again.
            state.cursor = None
            OpenCodeReader.read_messages(connection, state, session, mark, columns)
            return True
        return changed

    def from_storage(self, storage, at):
        if self.layout != "storage":
            self.known = {}
        states = {}
        sessions = os.path.join(storage, "session")
        try:
            project_folders = [e.path for e in os.scandir(sessions) if e.is_dir(follow_symlinks=False)]
        except OSError:
            return states
        for folder in project_folders:
            try:
                names = [os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".json")]
            except OSError:
                continue
            for path in recent_files(names, at):
                info = load_json(read_small(path, 1 << 20) or b"")
                if not isinstance(info, dict) or not isinstance(info.get("id"), str) or info.get("parentID"):
                    continue
                session = info["id"]
                # The id names a folder below: it must be one plain name.
                if session in states or session in (".", "..") or os.path.basename(session) != session:
                    continue
                times = info.get("time") if isinstance(info.get("time"), dict) else {}
                row = {"id": session, "title": info.get("title"), "directory": info.get("directory"),
                       "time_updated": times.get("updated") or times.get("created")}
                state = self.known.get(session) or OpenCodeSession()
                folder_of_messages = os.path.join(storage, "message", session)
                try:
                    folder_info = os.lstat(folder_of_messages)
                    folder_mark = (folder_info.st_ino, folder_info.st_mtime_ns)
                except OSError:
                    folder_mark = None
                signature = (row["time_updated"], folder_mark)
                # A message being written changes its file, not the folder: a working
                # session's files are looked at on every sample.
                if signature != state.signature or state.working():
                    if self.read_message_files(state, folder_of_messages) or signature != state.signature:
                        state.changed()
                    state.signature = signature
                state.row = row
                states[session] = state
        return states

    @staticmethod
    def read_message_files(state, folder):
        """Reads the message files that changed; True when any did."""
        try:
            with os.scandir(folder) as entries:
                found = {}
                for entry in entries:
                    if not entry.name.endswith(".json"):
                        continue
                    try:
                        info = entry.stat(follow_symlinks=False)
                    except OSError:
                        continue
                    found[entry.name] = (info.st_ino, info.st_size, info.st_mtime_ns)
        except OSError:
            found = {}
        marks = state.cursor if isinstance(state.cursor, dict) else {}
        changed = set(marks) != set(found)
        for name in list(state.digests):
            if name not in found:
                del state.digests[name]
        for name, mark in found.items():
            if marks.get(name) == mark:
                continue
            changed = True
            message = load_json(read_small(os.path.join(folder, name), 1 << 20) or b"")
            created = None
            if isinstance(message, dict) and isinstance(message.get("time"), dict):
                created = iso_seconds(message["time"].get("created"))
            state.digests[name] = opencode_digest(message, (created or 0, name))
        state.cursor = found
        return changed


# --- plan usage ---


def claude_limits():
    """What the status-line helper saved of Claude Code's plan usage."""
    data = read_small(os.path.join(quillmoor_home(), "usage"), 65536)
    document = load_json(data) if data else None
    if not isinstance(document, dict):
        return None
    claude = document.get("claude")
    if not isinstance(claude, dict):
        return None
    result = {}
    for key in ("five_hour", "weekly"):
        window = claude.get(key)
        if not isinstance(window, dict):
            continue
        used = as_percent(window.get("used_percent"))
        if used is None:
            continue
        entry = {"used_percent": used}
        resets = iso_seconds(window.get("resets_at"))
        if resets is not None:
            entry["resets_at"] = resets
        result[key] = entry
    if not result:
        return None
    observed = iso_seconds(claude.get("observed_at"))
    result["observed_at"] = observed if observed is not None else now()
    result["source"] = one_line(claude.get("source"), NAME_LIMIT) if isinstance(claude.get("source"), str) else "status line"
    if isinstance(claude.get("plan"), str):
        result["plan"] = one_line(claude["plan"], NAME_LIMIT)
    return result


# --- machine readings ---


class Machine:
    def __init__(self):
        self.cpu = None
        self.net = None
        self.net_at = None
        self.processes = {}
        self.process_at = None
        self.rapl = {}
        self.ticks = os.sysconf("SC_CLK_TCK") if hasattr(os, "sysconf") else 100
        self.page = os.sysconf("SC_PAGE_SIZE") if hasattr(os, "sysconf") else 4096
        self.linux = os.path.isfile("/proc/stat")

    def machine(self):
        name = platform.system() + " " + platform.release()
        # /etc/os-release is often a link, which the reader does not follow.
        text = read_text("/etc/os-release") or read_text("/usr/lib/os-release")
        if text:
            for line in text.splitlines():
                if line.startswith("PRETTY_NAME="):
                    name = line.split("=", 1)[1].strip().strip('"') or name
        return {"hostname": socket.gethostname(), "os": name}

    def system(self, at):
        system = {
            "logical_cpus": os.cpu_count() or 0,
            "load_average": list(os.getloadavg()) if hasattr(os, "getloadavg") else [],
            "temperatures": [],
            "gpus": [],
            "power_sources": [],
            "energy_scope": "measured_components",
        }
        if not self.linux:
            return system
        cpu = self.cpu_percent()
        if cpu is not None:
            system["cpu_percent"] = cpu
        memory = self.memory()
        if memory:
            system["memory_total_bytes"], system["memory_used_bytes"] = memory
        uptime = read_text("/proc/uptime")
        if uptime:
            try:
                system["uptime_seconds"] = float(uptime.split()[0])
            except (ValueError, IndexError):
                pass
        temperatures, package = self.temperatures()
        system["temperatures"] = temperatures
        if package is not None:
            system["cpu_celsius"] = package
        system["gpus"] = self.gpus()
        sources = self.power_sources(at)
        system["power_sources"] = sources
        components = [s["watts"] for s in sources if s["source"] == "rapl"]
        if components:
            system["component_watts"] = round(sum(components), 2)
        rates = self.network(at)
        if rates:
            system["network_rx_bytes_per_second"], system["network_tx_bytes_per_second"] = rates
        processes = self.busiest(at)
        if processes is not None:
            system["processes"] = processes
        return system

    def cpu_percent(self):
        text = read_text("/proc/stat")
        if not text:
            return None
        fields = text.splitlines()[0].split()
        if fields[0] != "cpu":
            return None
        try:
            values = [int(v) for v in fields[1:]]
        except ValueError:
            return None
        idle = values[3] + (values[4] if len(values) > 4 else 0)
        total = sum(values[:8])
        previous, self.cpu = self.cpu, (idle, total)
        if previous is None or total <= previous[1]:
            return None
        busy = (total - previous[1]) - (idle - previous[0])
        return round(100.0 * busy / (total - previous[1]), 1)

    @staticmethod
    def memory():
        text = read_text("/proc/meminfo")
        if not text:
            return None
        values = {}
        for line in text.splitlines():
            parts = line.split()
            if len(parts) >= 2 and parts[1].isdigit():
                values[parts[0].rstrip(":")] = int(parts[1]) * 1024
        if "MemTotal" not in values or "MemAvailable" not in values:
            return None
        return float(values["MemTotal"]), float(values["MemTotal"] - values["MemAvailable"])

    @staticmethod
    def temperatures():
        found = []
        package = None
        try:
            chips = sorted(os.listdir("/sys/class/hwmon"))
        except OSError:
            chips = []
        for chip in chips:
            base = os.path.join("/sys/class/hwmon", chip)
            source = read_text(os.path.join(base, "name")) or chip
            try:
                inputs = sorted(n for n in os.listdir(base) if n.startswith("temp") and n.endswith("_input"))
            except OSError:
                continue
            for name in inputs:
                value = read_number(os.path.join(base, name))
                if value is None:
                    continue
                celsius = round(value / 1000.0, 1)
                if not -40 < celsius < 150:
                    continue
                sensor = name[: -len("_input")]
                label = read_text(os.path.join(base, sensor + "_label")) or sensor
                found.append({"name": label, "source": source, "celsius": celsius,
                              "sensor_id": "%s-%s:%s" % (source, chip, sensor)})
                if source in ("coretemp", "k10temp", "zenpower", "cpu_thermal") and (
                        package is None or label.lower().startswith(("package", "tctl", "tdie"))):
                    package = celsius
        if not found:
            try:
                zones = sorted(os.listdir("/sys/class/thermal"))
            except OSError:
                zones = []
            for zone in zones:
                if not zone.startswith("thermal_zone"):
                    continue
                value = read_number(os.path.join("/sys/class/thermal", zone, "temp"))
                kind = read_text(os.path.join("/sys/class/thermal", zone, "type")) or zone
                if value is None:
                    continue
                celsius = round(value / 1000.0, 1)
                if not -40 < celsius < 150:
                    continue
                found.append({"name": kind, "source": "thermal", "celsius": celsius, "sensor_id": "thermal:" + zone})
                if kind in ("x86_pkg_temp", "cpu-thermal", "cpu_thermal") or (package is None and "cpu" in kind.lower()):
                    package = celsius
        return found[:32], package

    @staticmethod
    def gpus():
        found = []
        try:
            cards = sorted(n for n in os.listdir("/sys/class/drm") if n.startswith("card") and "-" not in n)
        except OSError:
            return found
        for card in cards:
            device = os.path.join("/sys/class/drm", card, "device")
            busy = read_number(os.path.join(device, "gpu_busy_percent"))
            if busy is None:
                continue
            gpu = {"name": card, "percent": busy, "sensor_id": "drm:" + card}
            try:
                for chip in os.listdir(os.path.join(device, "hwmon")):
                    base = os.path.join(device, "hwmon", chip)
                    gpu["name"] = read_text(os.path.join(base, "name")) or card
                    temp = read_number(os.path.join(base, "temp1_input"))
                    if temp is not None:
                        gpu["celsius"] = round(temp / 1000.0, 1)
                    power = read_number(os.path.join(base, "power1_average"))
                    if power is not None:
                        gpu["watts"] = round(power / 1e6, 2)
                        gpu["power_source"] = "hwmon"
                        gpu["power_included_in_total"] = False
            except OSError:
                pass
            found.append(gpu)
        return found

    def power_sources(self, at):
        sources = []
        try:
            zones = sorted(n for n in os.listdir("/sys/class/powercap") if n.count(":") == 1)
        except OSError:
            zones = []
        for zone in zones:
            base = os.path.join("/sys/class/powercap", zone)
            energy = read_number(os.path.join(base, "energy_uj"))
            if energy is None:
                continue
            previous = self.rapl.get(zone)
            self.rapl[zone] = (energy, at)
            if previous is None or at <= previous[1] or energy < previous[0]:
                continue
            watts = (energy - previous[0]) / 1e6 / (at - previous[1])
            name = read_text(os.path.join(base, "name")) or zone
            sources.append({"name": "CPU package" if name.startswith("package") else name,
                            "watts": round(watts, 2), "source": "rapl", "sensor_id": zone})
        try:
            supplies = sorted(os.listdir("/sys/class/power_supply"))
        except OSError:
            supplies = []
        for supply in supplies:
            base = os.path.join("/sys/class/power_supply", supply)
            if read_text(os.path.join(base, "type")) != "Battery":
                continue
            power = read_number(os.path.join(base, "power_now"))
            if power is None:
                current = read_number(os.path.join(base, "current_now"))
                voltage = read_number(os.path.join(base, "voltage_now"))
                if current is not None and voltage is not None:
                    power = current * voltage / 1e6
            if power is None or power <= 0:
                continue
            sources.append({"name": supply, "watts": round(power / 1e6, 2), "source": "battery",
                            "sensor_id": "power_supply:" + supply})
        return sources

    def network(self, at):
        text = read_text("/proc/net/dev")
        if not text:
            return None
        rx = tx = 0
        for line in text.splitlines()[2:]:
            name, _, data = line.partition(":")
            fields = data.split()
            if name.strip() == "lo" or len(fields) < 9:
                continue
            try:
                rx += int(fields[0])
                tx += int(fields[8])
            except ValueError:
                continue
        previous, self.net = self.net, (rx, tx, at)
        if previous is None or at <= previous[2] or rx < previous[0] or tx < previous[1]:
            return None
        span = at - previous[2]
        return round((rx - previous[0]) / span, 1), round((tx - previous[1]) / span, 1)

    def busiest(self, at):
        current = {}
        names = {}
        memory = {}
        try:
            pids = [n for n in os.listdir("/proc") if n.isdigit()]
        except OSError:
            return None
        for pid in pids:
            data = read_small("/proc/%s/stat" % pid, 4096)
            if not data:
                continue
            text = data.decode("utf-8", "replace")
            close = text.rfind(")")
            if close < 0:
                continue
            fields = text[close + 2:].split()
            try:
                current[int(pid)] = int(fields[11]) + int(fields[12])
                memory[int(pid)] = int(fields[21]) * self.page
            except (ValueError, IndexError):
                continue
            names[int(pid)] = text[text.find("(") + 1: close]
        previous, previous_at = self.processes, self.process_at
        self.processes, self.process_at = current, at
        if previous_at is None or at <= previous_at:
            return None
        span = (at - previous_at) * self.ticks
        ranked = []
        for pid, ticks in current.items():
            used = ticks - previous.get(pid, ticks)
            if used > 0:
                ranked.append((used, pid))
        ranked.sort(reverse=True)
        return [{"id": pid, "name": names[pid], "cpu_percent": round(100.0 * used / span, 1),
                 "memory_bytes": float(memory[pid])} for used, pid in ranked[:BUSIEST]]


# --- the snapshot ---


class Collector:
    def __init__(self, approval_wait=None, send_approvals=False):
        self.approval_wait = approval_wait
        self.send_approvals = send_approvals
        self.machine = Machine()
        self.claude = {}
        self.codex = {}
        self.opencode = OpenCodeReader()
        self.listed_at = None
        self.listener_at = None
        self.listener_written = None

    def refresh_lists(self, at):
        if self.listed_at is not None and at - self.listed_at < LIST_EVERY:
            return
        self.listed_at = at
        claude = list_claude(at)
        codex = list_codex(at)
        self.claude = {p: self.claude.get(p) or ClaudeSession(p) for p in claude}
        self.codex = {p: self.codex.get(p) or CodexSession(p) for p in codex}

    def sample(self, at=None):
        at = now() if at is None else at
        self.refresh_lists(at)
        requests = pending_requests()
        waiting = {}
        for request in requests:
            session = request_session(request)
            if session:
                waiting.setdefault(session, request)
        threads = []
        warnings = []
        skipped = 0
        newest_codex = None
        for session in list(self.claude.values()) + list(self.codex.values()):
            # A session whose file holds what no rule foresaw is left out, never the line.
            try:
                session.update()
                thread = readable_thread(session.thread(waiting.get(session.id), at))
            except Exception:
                thread = None
            if thread is None:
                skipped += 1
                continue
            threads.append(thread)
            if isinstance(session, CodexSession) and session.limits is not None and (
                    newest_codex is None or (session.limits_at or 0) > (newest_codex.limits_at or 0)):
                newest_codex = session
        try:
            # Already as readable_thread gives them (None: unreadable).
            for thread in self.opencode.sessions(at):
                if thread is None:
                    skipped += 1
                else:
                    threads.append(thread)
        except Exception:  # an unknown OpenCode layout must never end the collector
            warnings.append("OpenCode sessions could not be read.")
        if self.opencode.warning:
            warnings.append(self.opencode.warning)
        if skipped:
            warnings.append(UNREAD_SESSIONS)
        # A session can sit in two files under one id (a resumed Codex rollout): list it
        # once, as its most recently written file has it.
        newest = {}
        for thread in threads:
            key = (thread["agent"], thread["id"])
            if key not in newest or thread["updated_at"] > newest[key]["updated_at"]:
                newest[key] = thread
        threads = list(newest.values())
        keep = [t for t in threads if t["status"] in ("working", "waiting") or at - t["updated_at"] < RECENT_SECONDS]
        keep.sort(key=lambda t: t["updated_at"], reverse=True)
        keep = keep[:MAX_SESSIONS]
        snapshot = {
            "schema_version": SCHEMA_VERSION,
            "sampled_at": at,
            "machine": clean(self.machine.machine()),
            "system": clean(self.machine.system(at)),
            "codex": codex_block(keep, warnings),
        }
        limits = {}
        try:
            claude = clean(claude_limits())
            if claude:
                limits["claude"] = claude
            if newest_codex is not None:
                codex = clean(newest_codex.agent_limits())
                if codex:
                    limits["codex"] = codex
        except Exception:  # odd plan usage is no plan usage
            pass
        if limits:
            snapshot["limits"] = limits
        if self.send_approvals:
            snapshot["approvals"] = requests
        return snapshot

    def fallback(self, at):
        """The line sent when a sample failed in a way no rule foresaw: the machine without
        its sessions, so the app stays connected."""
        return {
            "schema_version": SCHEMA_VERSION,
            "sampled_at": at,
            "machine": {"hostname": clean_text(socket.gethostname()), "os": clean_text(platform.system())},
            "system": {"logical_cpus": os.cpu_count() or 0, "load_average": [], "temperatures": [], "gpus": [],
                       "power_sources": [], "energy_scope": "measured_components"},
            "codex": {"threads": [], "total_tokens": 0, "tokens_scope": "shown_threads", "usage_known_threads": 0,
                      "working": 0, "waiting": 0, "warning": "Agent sessions could not be read."},
        }

    def keep_listener(self, at):
        """Tells the approval hook on this machine that the app is listening."""
        if self.approval_wait is None:
            return
        if self.listener_at is not None and at - self.listener_at < LISTENER_EVERY:
            return
        self.listener_at = at
        folder = os.path.join(quillmoor_home(), "approvals")
        path = os.path.join(folder, "listener")
        if self.listener_written is not None:
            # A newer collector (a reconnect) took the listener over: leave it to that one,
            # so this one neither overwrites it nor removes it when it ends.
            try:
                info = os.lstat(path)
                if (info.st_dev, info.st_ino) != self.listener_written and \
                        time.time() - info.st_mtime < LISTENER_EVERY:
                    return
            except OSError:
                pass
        body = json.dumps({"wait": self.approval_wait}, separators=(",", ":")).encode()
        try:
            os.makedirs(folder, mode=0o700, exist_ok=True)
            temporary = "%s.tmp-%d" % (path, os.getpid())
            # A fresh file only: whatever sits at the temporary name (a FIFO) is never opened.
            try:
                os.unlink(temporary)
            except OSError:
                pass
            fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | NOFOLLOW | NONBLOCK | CLOEXEC, 0o600)
            try:
                os.write(fd, body)
                info = os.fstat(fd)
            finally:
                os.close(fd)
            os.replace(temporary, path)
            self.listener_written = (info.st_dev, info.st_ino)
        except OSError:
            pass

    def remove_listener(self):
        """Removes the listener, unless a newer collector (a reconnect) has replaced it."""
        if self.approval_wait is None or self.listener_written is None:
            return
        path = os.path.join(quillmoor_home(), "approvals", "listener")
        try:
            info = os.lstat(path)
            if (info.st_dev, info.st_ino) == self.listener_written:
                os.unlink(path)
        except OSError:
            pass


THREAD_TEXTS = ("id", "agent", "title", "project", "status", "activity")
UNREAD_SESSIONS = "Some agent sessions could not be read."


def codex_block(threads, warnings):
    """The sessions part of the snapshot: the threads, newest first, and their sums."""
    known = [t for t in threads if "usage" in t]
    block = {
        "threads": threads,
        "total_tokens": min(sum(t["usage"]["total_tokens"] for t in known), MAX_COUNT),
        "tokens_scope": "shown_threads",
        "usage_known_threads": len(known),
        "working": sum(1 for t in threads if t["status"] == "working"),
        "waiting": sum(1 for t in threads if t["status"] == "waiting"),
    }
    if warnings:
        block["warning"] = " ".join(warnings)
    return block


def readable_thread(thread):
    """The thread as the app's strict reader takes it, or None when a member it needs is
    not there after the unreadable parts were left out."""
    thread = clean(thread)
    if not isinstance(thread, dict) or not all(isinstance(thread.get(k), str) for k in THREAD_TEXTS):
        return None
    if not isinstance(thread.get("updated_at"), (int, float)) or not thread["id"] or len(thread["id"]) > MAX_ID:
        return None
    usage = thread.get("usage")
    if usage is not None and not (isinstance(usage, dict) and all(isinstance(usage.get(k), int) for k in empty_usage())):
        del thread["usage"]
    return thread


def dumped(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False, allow_nan=False).encode("utf-8")


def encoded(snapshot):
    return dumped(snapshot) + b"\n"


def fitted(snapshot):
    """The snapshot's line within MAX_OUTPUT_BYTES: when it is longer, the oldest sessions
    are left out until it fits, with a warning. None when even that is not enough."""
    line = encoded(snapshot)
    if len(line) <= MAX_OUTPUT_BYTES:
        return line
    block = snapshot["codex"]
    threads = block["threads"]
    warnings = [block["warning"]] if "warning" in block else []
    if UNREAD_SESSIONS not in block.get("warning", ""):
        warnings.append(UNREAD_SESSIONS)
    # Room for the warning; the sums only shrink with fewer sessions.
    over = len(line) - MAX_OUTPUT_BYTES + len(UNREAD_SESSIONS) + 16
    kept = len(threads)
    while kept and over > 0:
        kept -= 1
        over -= len(dumped(threads[kept])) + 1
    snapshot = dict(snapshot, codex=codex_block(threads[:kept], warnings))
    line = encoded(snapshot)
    return line if len(line) <= MAX_OUTPUT_BYTES else None


def normalized_wait(seconds):
    # The hook is told a little less than the app's wait, never more than 590 s.
    return max(1, min(int(seconds), 590))


def main(argv=None):
    parser = argparse.ArgumentParser(prog="quillmoor_collector")
    parser.add_argument("--interval", type=float, default=2.0)
    parser.add_argument("--no-approvals", action="store_true")
    parser.add_argument("--approval-wait", type=int, default=None)
    parser.add_argument("--once", action="store_true")
    args = parser.parse_args(argv)
    if not args.interval > 0:
        sys.stderr.write("The interval must be a positive number of seconds.\n")
        return 2
    wait = None if args.no_approvals or args.approval_wait is None else normalized_wait(args.approval_wait)
    collector = Collector(approval_wait=wait, send_approvals=not args.no_approvals)

    def stop(signum, frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    try:
        while True:
            started = now()
            collector.keep_listener(started)
            try:
                line = fitted(collector.sample(started))
            except Exception:  # whatever a sample met, the app hears from this machine
                line = None
            if line is None:
                line = encoded(collector.fallback(started))
            try:
                # UTF-8 whatever the locale says: the app reads nothing else.
                sys.stdout.buffer.write(line)
                sys.stdout.buffer.flush()
            except BrokenPipeError:
                # The app went away: leave quietly.
                try:
                    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
                except OSError:
                    pass
                return 0
            if args.once:
                return 0
            time.sleep(max(0.0, args.interval - (now() - started)))
    except KeyboardInterrupt:
        return 0
    finally:
        collector.remove_listener()


if __name__ == "__main__":
    sys.exit(main())
