# --- OpenCode: its database ---


def opencode_root():
    data = os.environ.get("XDG_DATA_HOME") or os.path.join(home(), ".local", "share")
    return os.path.join(data, "opencode")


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
