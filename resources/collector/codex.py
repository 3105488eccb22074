# --- Codex: its transcripts and folders ---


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


def codex_root():
    return os.path.expanduser(os.environ.get("CODEX_HOME") or os.path.join(home(), ".codex"))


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
