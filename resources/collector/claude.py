# --- Claude Code: its transcripts, folders and plan usage ---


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
