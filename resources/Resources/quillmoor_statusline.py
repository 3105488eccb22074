#!/usr/bin/env python3
# Quillmoor's status-line helper. Claude Code runs it as its status line command:
#
#     <python> ~/.quillmoor/bin/quillmoor_statusline.py [-- <previous command>]
#
# From the JSON Claude Code writes to standard input it saves the plan usage
# (rate_limits) to ~/.quillmoor/usage, where the collector reads it. A previous status
# line command given after "--" runs on the same input, and its output and exit status
# are passed through, so the user's own status line prints as before.
#
# Saving the usage never disturbs the status line: every failure there is silent.
# Standard library only, Python 3.9 or later.

import errno
import json
import math
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time
from datetime import datetime

MAX_INPUT_BYTES = 1024 * 1024
MAX_FILE_BYTES = 65536
REWRITE_SECONDS = 60.0
HEARTBEAT_STALE = 180.0
LEFTOVER_SECONDS = 60.0
NOT_OPEN = "Quillmoor isn\u2019t open"
WINDOWS = (("five_hour", "five_hour"), ("seven_day", "weekly"))
SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)


def quillmoor_home():
    return os.path.join(os.path.expanduser("~"), ".quillmoor")


def read_small(path, limit=MAX_FILE_BYTES):
    """The bytes of the regular file at path, or None when it is missing, a link,
    something else or larger than limit. Every file the helper reads goes through here:
    opened without blocking, so a FIFO there never stalls the status line, and checked
    on the handle."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_NOFOLLOW", 0))
    except OSError:
        return None
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            return None
        chunks = []
        size = 0
        while size <= limit:
            chunk = os.read(fd, limit + 1 - size)
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
        return b"".join(chunks) if size <= limit else None
    except OSError:
        return None
    finally:
        os.close(fd)


def load_object(data):
    if not data:
        return None
    try:
        value = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, ValueError, RecursionError):
        return None
    return value if isinstance(value, dict) else None


def number(value):
    """A finite int or float, else None (JSON cannot carry NaN or infinity)."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return None
    return value if math.isfinite(value) else None


def reset_seconds(value):
    """Seconds since 1970 from a number of seconds or an ISO 8601 text with a zone."""
    seconds = number(value)
    if seconds is not None:
        return seconds
    if not isinstance(value, str) or not value.strip():
        return None
    text = value.strip()
    if text.endswith("Z") or text.endswith("z"):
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
    except ValueError:
        return None
    if moment.tzinfo is None:
        return None
    return moment.timestamp()


def readings(status):
    """The usage windows of Claude Code's status input, in the usage file's form."""
    limits = status.get("rate_limits") if isinstance(status, dict) else None
    if not isinstance(limits, dict):
        return {}
    result = {}
    for given, saved in WINDOWS:
        window = limits.get(given)
        if not isinstance(window, dict):
            continue
        used = number(window.get("used_percentage"))
        if used is None:
            continue
        entry = {"used_percent": used}
        resets = reset_seconds(window.get("resets_at"))
        if resets is not None:
            entry["resets_at"] = resets
        result[saved] = entry
    return result


def sweep_leftovers(folder, name):
    prefix = name + ".tmp-"
    try:
        entries = os.listdir(folder)
    except OSError:
        return
    cutoff = time.time() - LEFTOVER_SECONDS
    for entry in entries:
        if not entry.startswith(prefix):
            continue
        path = os.path.join(folder, entry)
        try:
            if os.lstat(path).st_mtime <= cutoff:
                os.unlink(path)
        except OSError:
            pass


def write_private(folder, name, data):
    """Writes the file owner-only and atomically: a reader sees the old or the new text."""
    sweep_leftovers(folder, name)
    handle, temporary = tempfile.mkstemp(prefix=name + ".tmp-", dir=folder)
    try:
        with os.fdopen(handle, "wb") as f:
            os.fchmod(f.fileno(), 0o600)
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, os.path.join(folder, name))
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def save_usage(status, now):
    """Saves the plan usage when a value changed or the last save is a minute old."""
    windows = readings(status)
    if not windows:
        return False
    folder = quillmoor_home()
    path = os.path.join(folder, "usage")
    document = load_object(read_small(path)) or {}
    claude = document.get("claude") if isinstance(document.get("claude"), dict) else {}
    previous = {key: claude.get(key) for _, key in WINDOWS if isinstance(claude.get(key), dict)}
    observed = number(claude.get("observed_at"))
    if previous == windows and observed is not None and 0 <= now - observed < REWRITE_SECONDS:
        return False
    claude = {key: value for key, value in claude.items() if key not in ("five_hour", "weekly")}
    claude.update(windows)
    claude["observed_at"] = now
    claude["source"] = "status line"
    document["claude"] = claude
    try:
        os.mkdir(folder, 0o700)
    except FileExistsError:
        pass
    write_private(folder, "usage", (json.dumps(document, sort_keys=True) + "\n").encode("utf-8"))
    return True


def boot_time():
    data = read_small("/proc/stat", 1024 * 1024)
    if not data:
        return 0
    for line in data.split(b"\n"):
        if line.startswith(b"btime "):
            try:
                return int(line[6:].strip())
            except ValueError:
                return 0
    return 0


def process_alive(pid):
    if isinstance(pid, bool) or not isinstance(pid, int) or pid <= 0:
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


def says_not_open(run, now, boot):
    """Whether the status line should say that the app is not open.

    Only when the user allows it, the app is not running, and its last run ended
    with a restart of the system or a crash; never after the user quit it."""
    if not isinstance(run, dict) or run.get("hint") is not True:
        return False
    exit = run.get("exit")
    if exit == "quit" or exit not in (None, "system"):
        return False
    recorded_boot = run.get("boot")
    recorded_boot = recorded_boot if isinstance(recorded_boot, int) and not isinstance(recorded_boot, bool) else 0
    another_boot = bool(boot and recorded_boot and boot != recorded_boot)
    heartbeat = number(run.get("heartbeat"))
    stale = heartbeat is None or now - heartbeat > HEARTBEAT_STALE
    running = not another_boot and not stale and process_alive(run.get("pid"))
    return not running


class Ended(Exception):
    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def on_signal(signum, frame):
    raise Ended(signum)


def run_previous(words, data):
    """Runs the previous status line command on the same input; its exit status."""
    try:
        child = subprocess.Popen(words, stdin=subprocess.PIPE)
    except OSError as error:
        sys.stderr.write("quillmoor_statusline: %s: %s\n" % (words[0], error.strerror or error))
        return 127 if error.errno in (errno.ENOENT, errno.ENOTDIR) else 126
    try:
        try:
            child.stdin.write(data)
        except (BrokenPipeError, OSError):
            pass
        try:
            child.stdin.close()
        except OSError:
            pass
        status = child.wait()
    except Ended:
        # Claude Code ended the status line: the previous command ends with it.
        end(child)
        raise
    return 128 - status if status < 0 else status


def end(child):
    try:
        child.terminate()
        child.wait(timeout=2)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
    except OSError:
        pass


def main(argv):
    for signum in SIGNALS:
        signal.signal(signum, on_signal)
    words = []
    if "--" in argv:
        words = argv[argv.index("--") + 1:]
    try:
        data = sys.stdin.buffer.read(MAX_INPUT_BYTES + 1)
    except (OSError, ValueError):
        data = b""
    if len(data) > MAX_INPUT_BYTES:
        status = None
        data = data[:MAX_INPUT_BYTES]
    else:
        status = load_object(data)
    now = time.time()
    try:
        if status is not None:
            save_usage(status, now)
    except Exception:
        pass
    try:
        if says_not_open(load_object(read_small(os.path.join(quillmoor_home(), "run.json"))), now, boot_time()):
            sys.stdout.write(NOT_OPEN + "\n")
            sys.stdout.flush()
    except Exception:
        pass
    if not words:
        return 0
    return run_previous(words, data)


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except Ended as ended:
        sys.exit(128 + ended.signum)
