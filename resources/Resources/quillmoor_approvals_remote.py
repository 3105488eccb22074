#!/usr/bin/env python3
# Quillmoor's approvals helper: inspects and changes Claude Code's settings.json,
# Codex's hooks.json and the shared approval hook script, and writes answers for
# waiting hooks. The app runs it with -c (here or over SSH), the mode as the last
# argument and JSON on standard input; it prints one JSON value. A refusal is one line
# on standard error and a status other than 0 and 255: 2 for bad input, 3 for a
# refusal, 4 for a request that is no longer waiting, 6 for a file or hook that changed
# since the app reviewed it (nothing written), 7 for a decision that could not
# be written, 1 for anything else.
#
# Every change is guarded by the digest the user reviewed, made under a lock, backed
# up first to a unique owner-only file, and written atomically with fsync.

import errno
import fcntl
import hashlib
import json
import math
import os
import platform
import re
import stat
import sys
import time
import uuid

SETTINGS_LIMIT = 1024 * 1024
HOOK_LIMIT = 262144
INPUT_LIMIT = 8 * 1024 * 1024
HOOK_NAME = "quillmoor-approval-hook.py"
DECISIONS = ("allow", "deny", "always_allow", "answer", "skip")
REQUEST_ID = re.compile(r"[0-9a-f]{32}")
LOCK_WAIT = 10.0
LOCK_POLL = 0.05


class Stop(Exception):
    def __init__(self, status, message):
        Exception.__init__(self, message)
        self.status = status
        self.message = message


def refuse(message):
    return Stop(3, message)


def bad_input(message):
    return Stop(2, message)


def changed_since_review(message):
    """The file or hook is no longer what the app reviewed; nothing was written. The app
    tells this apart from other refusals (Put Back has its own sentence for it)."""
    return Stop(6, message)


def home():
    return os.path.expanduser("~")


def quillmoor_dir():
    return os.path.join(home(), ".quillmoor")


def hook_path():
    return os.path.join(quillmoor_dir(), "bin", HOOK_NAME)


def claude_settings_path():
    configured = os.environ.get("CLAUDE_CONFIG_DIR", "").split(",")[0].strip()
    folder = os.path.expanduser(configured) if configured else os.path.join(home(), ".claude")
    return os.path.join(folder, "settings.json")


def codex_hooks_path():
    configured = os.environ.get("CODEX_HOME", "").strip()
    folder = os.path.expanduser(configured) if configured else os.path.join(home(), ".codex")
    return os.path.join(folder, "hooks.json")


def digest(data):
    return hashlib.sha256(data).hexdigest()


class Unreadable(Exception):
    """Why read_regular gave no bytes: "missing", "link", "not regular", "too large" or
    "failed" (with the OSError)."""

    def __init__(self, why, error=None):
        Exception.__init__(self, why)
        self.why = why
        self.error = error


def read_regular(path, limit):
    """The bytes of the regular file at path and its fstat, or Unreadable. Every file the
    helper reads goes through here: opened without blocking and without following a
    link, so a FIFO or device never stalls it, checked on the handle, at most limit bytes."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
    except FileNotFoundError:
        raise Unreadable("missing")
    except OSError as error:
        raise Unreadable("link" if error.errno == errno.ELOOP else "failed", error)
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            raise Unreadable("not regular")
        data = read_all(fd, limit) if info.st_size <= limit else None
    except OSError as error:
        raise Unreadable("failed", error)
    finally:
        os.close(fd)
    if data is None:
        raise Unreadable("too large")
    return data, info


def read_config(path):
    """The agent file's (text, digest, bytes), or (None, None, None) when there is none.
    A link is followed: the target is what the agent reads."""
    name = os.path.basename(path)
    try:
        data, _ = read_regular(os.path.realpath(path), SETTINGS_LIMIT)
    except Unreadable as unreadable:
        if unreadable.why == "missing":
            return None, None, None
        if unreadable.why == "not regular":
            raise refuse("%s is not a regular file, so Quillmoor left it alone." % name)
        if unreadable.why == "too large":
            raise refuse("%s is larger than 1 MiB, so Quillmoor left it alone." % name)
        reason = unreadable.error.strerror if unreadable.error else "it changed while it was read"
        raise refuse("%s could not be read (%s)." % (name, reason))
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        raise refuse("%s is not UTF-8 text, so Quillmoor left it alone." % name)
    return text, digest(data), data


def read_all(fd, limit):
    """Reads at most limit bytes; None when there is more."""
    chunks = []
    size = 0
    while True:
        chunk = os.read(fd, 65536)
        if not chunk:
            return b"".join(chunks)
        size += len(chunk)
        if size > limit:
            return None
        chunks.append(chunk)


def inspect_hook():
    path = hook_path()
    result = {"path": path, "state": "missing"}

    def blocked(reason):
        result["state"] = "blocked"
        result["reason"] = reason
        return result

    try:
        data, info = read_regular(path, HOOK_LIMIT)
    except Unreadable as unreadable:
        why = unreadable.why
        if why == "missing":
            return result
        if why == "link":
            return blocked("The installed hook is a link, so Quillmoor will not read or replace it.")
        if why == "not regular":
            return blocked("The installed hook is not a regular file, so Quillmoor will not read or replace it.")
        if why == "too large":
            return blocked("The installed hook is larger than 256 KiB, so Quillmoor will not read or replace it.")
        return blocked("The installed hook could not be read (%s)." % unreadable.error.strerror)
    if info.st_uid != os.geteuid():
        return blocked("The installed hook belongs to another user, so Quillmoor will not read or replace it.")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        return blocked("The installed hook is not UTF-8 text, so Quillmoor will not read or replace it.")
    result["state"] = "readable"
    result["text"] = text
    result["sha256"] = digest(data)
    return result


def inspect_config(path):
    text, sha, _ = read_config(path)
    return {"path": path, "settings": text, "sha256": sha, "hook": inspect_hook()}


def read_request():
    data = sys.stdin.buffer.read(INPUT_LIMIT + 1)
    if len(data) > INPUT_LIMIT:
        raise bad_input("The request is too large.")
    try:
        value = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        raise bad_input("The request is not valid JSON.")
    if not isinstance(value, dict):
        raise bad_input("The request is not a JSON object.")
    return value, data


def optional_text(request, key):
    if key not in request:
        raise bad_input("The request has no “%s”." % key)
    value = request[key]
    if value is not None and not isinstance(value, str):
        raise bad_input("The request's “%s” is not text." % key)
    return value


def stamp():
    return time.strftime("%Y%m%dT%H%M%SZ", time.gmtime())


def shown_path(path):
    folder = home()
    return "~" + path[len(folder):] if path.startswith(folder + os.sep) else path


def make_private_dir(path):
    """Creates the folder owner-only, or makes the user's own folder so. A link or
    anything else is refused, as the hook and the app refuse it: the mode is set on
    the folder itself, never on where a link leads."""
    # A trailing separator would make lstat look through a link.
    path = os.path.normpath(path)
    try:
        os.makedirs(path, mode=0o700, exist_ok=True)
    except FileExistsError:
        pass
    try:
        info = os.lstat(path)
    except OSError as error:
        raise refuse("%s could not be checked (%s)." % (shown_path(path), error.strerror))
    if stat.S_ISLNK(info.st_mode):
        raise refuse("%s is a link, so Quillmoor will not use it. Replace it with a folder." % shown_path(path))
    if not stat.S_ISDIR(info.st_mode):
        raise refuse("%s is not a folder, so Quillmoor will not use it." % shown_path(path))
    if info.st_uid != os.geteuid():
        raise refuse("%s belongs to another user, so Quillmoor will not use it." % shown_path(path))
    fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW)
    try:
        os.fchmod(fd, 0o700)
    finally:
        os.close(fd)


def sync_dir(path):
    fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def write_new(path, data, mode):
    """Creates path (never following or replacing anything) with data, fsynced."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, mode)
    try:
        os.fchmod(fd, mode)
        view = memoryview(data)
        while view:
            view = view[os.write(fd, view):]
        os.fsync(fd)
    except BaseException:
        os.close(fd)
        try:
            os.unlink(path)
        except OSError:
            pass
        raise
    os.close(fd)


def backup(path, data):
    """Copies data beside path under a unique owner-only name; returns that name."""
    base = "%s.quillmoor-backup-%s" % (path, stamp())
    candidate = base
    for number in range(1, 1000):
        try:
            write_new(candidate, data, 0o600)
            sync_dir(os.path.dirname(path))
            return candidate
        except FileExistsError:
            candidate = "%s-%d" % (base, number)
    raise Stop(1, "Could not find a free name for the backup of %s." % os.path.basename(path))


def replace_atomically(path, data, mode):
    folder = os.path.dirname(path)
    temporary = os.path.join(folder, ".%s.%s.tmp" % (os.path.basename(path), uuid.uuid4().hex))
    write_new(temporary, data, mode)
    try:
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
    sync_dir(folder)


class Lock:
    """flock on a folder, held until the helper exits or release(). Another program (or
    another user sharing the folder) may hold it for ever: past LOCK_WAIT seconds the
    change is refused."""

    def __init__(self, folder):
        self.fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        deadline = time.monotonic() + LOCK_WAIT
        while True:
            try:
                fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return
            except BlockingIOError:
                if time.monotonic() >= deadline:
                    os.close(self.fd)
                    raise refuse("Another program is changing these settings. Try again.")
            except BaseException:
                os.close(self.fd)
                raise
            time.sleep(LOCK_POLL)

    def release(self):
        os.close(self.fd)


def names_hook(path):
    """Whether the agent file at path still runs the shared hook; an unreadable file
    counts as naming it, so the hook is never removed on a guess."""
    try:
        text, _, _ = read_config(path)
    except Stop:
        return True
    return text is not None and HOOK_NAME in text


def check_hook(request):
    """The hook change the request asks for, checked against what is installed now:
    (new text or None, current inspection); None when the request leaves it alone."""
    if "hook" not in request:
        return None
    new = optional_text(request, "hook")
    expected = optional_text(request, "expected_hook_sha256")
    if new is not None and len(new.encode("utf-8")) > HOOK_LIMIT:
        raise bad_input("The new hook is larger than 256 KiB.")
    current = inspect_hook()
    if current["state"] == "blocked":
        raise refuse(current["reason"])
    found = current.get("sha256")
    if found != expected:
        raise changed_since_review("The approval hook changed after Quillmoor looked at it. Review the change again.")
    return new, current


def install_hook(new, current):
    """Writes the new hook owner-only, backing the old one up; returns (outcome, backup)."""
    path = hook_path()
    data = new.encode("utf-8")
    # The app listens, and the hook leaves its requests, only in these folders: a hook
    # found in place still gets them, or the install would succeed with nothing arriving.
    for folder in ("", "bin", "approvals", os.path.join("approvals", "pending"), os.path.join("approvals", "decisions")):
        make_private_dir(os.path.join(quillmoor_dir(), folder))
    if current["state"] == "readable" and current["sha256"] == digest(data):
        os.chmod(path, 0o700)
        return "unchanged", None
    saved = None
    if current["state"] == "readable":
        saved = backup(path, current["text"].encode("utf-8"))
    replace_atomically(path, data, 0o700)
    return ("replaced" if saved else "installed"), saved


def remove_hook(current, other_file):
    if current["state"] != "readable":
        return "absent", None
    if names_hook(other_file):
        return "preserved_shared", None
    path = hook_path()
    saved = backup(path, current["text"].encode("utf-8"))
    os.unlink(path)
    sync_dir(os.path.dirname(path))
    return "removed", saved


def apply_config(path, other_file):
    request, _ = read_request()
    settings = request.get("settings")
    if not isinstance(settings, str):
        raise bad_input("The request's “settings” is not text.")
    expected = optional_text(request, "expected_sha256")
    name = os.path.basename(path)
    data = settings.encode("utf-8")
    writes = not (expected is None and settings == "")
    if writes:
        if len(data) > SETTINGS_LIMIT:
            raise bad_input("The new %s is larger than 1 MiB." % name)
        try:
            parsed = json.loads(settings)
        except ValueError:
            parsed = None
        if not isinstance(parsed, dict):
            raise bad_input("The new %s is not a JSON object." % name)

    target = os.path.realpath(path)
    folder = os.path.dirname(target)
    locks = []
    if writes:
        if not os.path.isdir(folder):
            make_private_dir(folder)
        locks.append(Lock(folder))
    if "hook" in request:
        bin_folder = os.path.dirname(hook_path())
        if os.path.isdir(bin_folder):
            locks.append(Lock(bin_folder))

    current_text, current_sha, current_data = read_config(path)
    if current_sha != expected:
        if expected is None:
            raise changed_since_review("%s was created after Quillmoor looked at it. Review the change again." % name)
        raise changed_since_review("%s changed after Quillmoor looked at it. Review the change again." % name)
    hook = check_hook(request)

    result = {"backup": None, "hook_backup": None, "hook_outcome": "kept"}
    if hook is not None and hook[0] is not None:
        result["hook_outcome"], result["hook_backup"] = install_hook(hook[0], hook[1])

    if writes and current_data != data:
        if current_data is not None:
            result["backup"] = backup(path, current_data)
            mode = stat.S_IMODE(os.stat(target).st_mode)
        else:
            mode = 0o600
        replace_atomically(target, data, mode)

    if hook is not None and hook[0] is None:
        result["hook_outcome"], result["hook_backup"] = remove_hook(hook[1], other_file)
    for lock in reversed(locks):
        lock.release()
    return result


def apply_hook():
    request, _ = read_request()
    if not isinstance(request.get("hook"), str):
        raise bad_input("The request's “hook” is not text.")
    bin_folder = os.path.dirname(hook_path())
    lock = Lock(bin_folder) if os.path.isdir(bin_folder) else None
    new, current = check_hook(request)
    _, saved = install_hook(new, current)
    if lock:
        lock.release()
    return {"hook_backup": saved}


def finite_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


def decide():
    request, data = read_request()
    answers = request.get("answers")
    valid = (
        isinstance(request.get("id"), str)
        and REQUEST_ID.fullmatch(request["id"]) is not None
        and request.get("decision") in DECISIONS
        and finite_number(request.get("decided_at"))
        and (answers is None or (isinstance(answers, dict) and all(isinstance(v, str) for v in answers.values())))
        and isinstance(request.get("note", ""), str)
    )
    if not valid:
        raise bad_input("The decision is not valid.")
    request_id = request["id"]
    approvals = os.path.join(quillmoor_dir(), "approvals")
    try:
        waiting = stat.S_ISREG(os.lstat(os.path.join(approvals, "pending", request_id + ".json")).st_mode)
    except OSError:
        waiting = False
    if not waiting:
        raise Stop(4, "That request is no longer waiting.")
    folder = os.path.join(approvals, "decisions")
    try:
        try:
            make_private_dir(folder)
        except Stop:
            raise Stop(7, "Could not write the decision.")
        temporary = os.path.join(folder, ".%s.%s.tmp" % (request_id, uuid.uuid4()))
        write_new(temporary, data, 0o600)
        try:
            os.rename(temporary, os.path.join(folder, request_id + ".json"))
        except OSError:
            os.unlink(temporary)
            raise
        sync_dir(folder)
    except OSError:
        raise Stop(7, "Could not write the decision.")
    return {}


def run(mode):
    if mode == "inspect":
        result = inspect_config(claude_settings_path())
        result["python"] = platform.python_version()
        return result
    if mode == "inspect-codex":
        return inspect_config(codex_hooks_path())
    if mode == "inspect-hook":
        return {"hook": inspect_hook()}
    if mode == "apply":
        return apply_config(claude_settings_path(), codex_hooks_path())
    if mode == "apply-codex":
        return apply_config(codex_hooks_path(), claude_settings_path())
    if mode == "apply-hook":
        return apply_hook()
    if mode == "decide":
        return decide()
    raise bad_input("Unknown mode.")


def one_line(text):
    return " ".join(str(text).split()) or "The approvals helper failed."


def main():
    mode = sys.argv[-1] if len(sys.argv) > 1 else ""
    try:
        result = run(mode)
        sys.stdout.write(json.dumps(result))
        sys.stdout.flush()
        return 0
    except Stop as stop:
        sys.stderr.write(one_line(stop.message) + "\n")
        return stop.status
    except OSError as error:
        sys.stderr.write(one_line("The change could not be made (%s)." % (error.strerror or errno.errorcode.get(error.errno, error))) + "\n")
        return 1
    except BaseException as error:  # never a traceback, never 255
        sys.stderr.write(one_line("The approvals helper failed: %s" % type(error).__name__) + "\n")
        return 1


if __name__ == "__main__":
    sys.exit(main())
