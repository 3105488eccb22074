# --- sessions: what every agent's sessions share ---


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
