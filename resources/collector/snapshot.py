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
        folder = os.path.join(quillmoor_home(), "approvals")
        path = os.path.join(folder, "listener")
        if self.listener_written is not None:
            # A newer collector (a reconnect) took the listener over: leave it to that one,
            # so this one neither overwrites it nor removes it when it ends, however long the
            # app takes to end this one; take it back only once that one has stopped writing,
            # looked at again at every sample until then.
            try:
                info = os.lstat(path)
                if not self.own_listener(info) and time.time() - info.st_mtime < LISTENER_TAKEN_BACK:
                    return
            except OSError:
                pass
        self.listener_at = at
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
            self.listener_written = (info.st_dev, info.st_ino, info.st_mtime_ns)
        except OSError:
            pass

    def own_listener(self, info):
        """Whether the listener is the file this collector wrote last and nobody dated since.
        The inode alone does not tell: once a newer collector's file has replaced this
        one's, the file system may give its number to that one's next file."""
        dev, ino, written = self.listener_written
        return (info.st_dev, info.st_ino) == (dev, ino) and info.st_mtime_ns <= written

    def remove_listener(self):
        """Removes the listener, unless a newer collector (a reconnect) has replaced it."""
        if self.approval_wait is None or self.listener_written is None:
            return
        path = os.path.join(quillmoor_home(), "approvals", "listener")
        try:
            if self.own_listener(os.lstat(path)):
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
