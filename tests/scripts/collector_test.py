"""Tests of the bundled collector against agent folders built in a temporary home.

Every line the collector prints is also decoded by the app's own snapshot reader
(the snapshot_line_check program, named by QUILLMOOR_SNAPSHOT_CHECK), so a line the app
would refuse fails the test.
"""

import importlib.util
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from datetime import datetime, timezone

HERE = os.path.dirname(os.path.abspath(__file__))
PARTS = os.path.join(HERE, "..", "..", "resources", "collector")
sys.path.insert(0, PARTS)
import assemble  # noqa: E402  (the collector's parts, joined as the build joins them)


SCRIPT = assemble.script_path()
CHECK = os.environ.get("QUILLMOOR_SNAPSHOT_CHECK")
TRANSPORT = os.path.join(HERE, "..", "..", "src", "app", "controllers", "sources", "ssh_transport.h")


def transport_limit():
    """The most unfinished bytes the app's transport takes before it refuses the stream."""
    with open(TRANSPORT) as f:
        return int(re.search(r"pendingLimit\s*=\s*(\d+)\s*;", f.read()).group(1))


def load_collector():
    found = importlib.util.spec_from_file_location("quillmoor_collector", SCRIPT)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def iso(moment):
    return datetime.fromtimestamp(moment, timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"


def write_lines(path, entries, mode="w"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, mode) as f:
        for entry in entries:
            f.write(json.dumps(entry) + "\n")


def sent_script():
    """The script as the app sends it: comment lines after the first removed."""
    with open(SCRIPT, "rb") as f:
        lines = f.read().split(b"\n")
    kept = [lines[0]] + [line for line in lines[1:] if not line.lstrip(b" \t").startswith(b"#")]
    return b"\n".join(kept)


class HomeTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="collector-home-")
        self.saved = {k: os.environ.get(k) for k in ("HOME", "CLAUDE_CONFIG_DIR", "CODEX_HOME", "XDG_DATA_HOME")}
        os.environ["HOME"] = self.home
        for key in ("CLAUDE_CONFIG_DIR", "CODEX_HOME", "XDG_DATA_HOME"):
            os.environ.pop(key, None)
        self.collector = load_collector()
        self.now = time.time()

    def tearDown(self):
        for key, value in self.saved.items():
            if value is None:
                os.environ.pop(key, None)
            else:
                os.environ[key] = value
        shutil.rmtree(self.home, ignore_errors=True)

    def check_lines(self, lines):
        if not CHECK:
            self.skipTest("QUILLMOOR_SNAPSHOT_CHECK is not set")
        data = b"".join((line if isinstance(line, bytes) else line.encode()) + b"\n" for line in lines)
        result = subprocess.run([CHECK], input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result.stdout.decode()

    def sample(self, collector=None, **options):
        collector = collector or self.collector.Collector(**options)
        snapshot = collector.sample(self.now)
        # Encoded as the collector prints it: UTF-8 text, no escapes.
        line = json.dumps(snapshot, separators=(",", ":"), ensure_ascii=False, allow_nan=False).encode("utf-8")
        self.check_lines([line])
        return collector, snapshot

    def run_as_the_app_does(self, lines=1, extra=(), approvals=False):
        """The script sent on standard input with the app's arguments (an SSH machine's with
        approvals); its first lines, read with a hang guard of a minute. The raw lines stay
        in self.printed."""
        env = dict(os.environ, HOME=self.home)
        options = ["--approval-wait", "590"] if approvals else ["--no-approvals"]
        process = subprocess.Popen([sys.executable, "-u", "-", "--interval", "0.2"] + options + list(extra),
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        try:
            process.stdin.write(sent_script())
            process.stdin.close()
            read = []
            reader = threading.Thread(target=lambda: read.extend(process.stdout.readline() for _ in range(lines)))
            reader.daemon = True
            reader.start()
            reader.join(60)
            self.assertFalse(reader.is_alive(), "the collector printed nothing for a minute")
        finally:
            process.kill()
            process.wait(timeout=60)
            error = process.stderr.read()
            process.stdout.close()
            process.stderr.close()
        self.assertEqual([line.endswith(b"\n") for line in read], [True] * lines, error.decode("utf-8", "replace"))
        self.printed = read
        self.check_lines([line.rstrip(b"\n") for line in read])
        return [json.loads(line) for line in read]

    # --- fixtures ---

    def claude_transcript(self, session="4f1c2a9e-7d3b-4e21-9a55-0c6e8b1d2f70", project="-home-u-src-atlas"):
        path = os.path.join(self.home, ".claude", "projects", project, session + ".jsonl")
        t = self.now - 120
        base = {"sessionId": session, "cwd": "/home/u/src/atlas", "gitBranch": "retry-uploads", "isSidechain": False}
        usage = {"input_tokens": 10, "cache_creation_input_tokens": 100, "cache_read_input_tokens": 1000, "output_tokens": 50}
        tool_use = {"type": "tool_use", "id": "toolu_1", "name": "Bash", "input": {"command": "npm test -- upload"}}
        write_lines(path, [
            dict(base, type="user", timestamp=iso(t), message={"role": "user", "content": "Add retry to the upload client"}),
            # One message arrives on two lines; its tokens count once.
            dict(base, type="assistant", requestId="req_1", timestamp=iso(t + 5),
                 message={"id": "msg_1", "role": "assistant", "model": "claude-sonnet-4-5", "usage": usage,
                          "content": [{"type": "text", "text": "Let me run the tests."}]}),
            dict(base, type="assistant", requestId="req_1", timestamp=iso(t + 6),
                 message={"id": "msg_1", "role": "assistant", "model": "claude-sonnet-4-5", "usage": usage,
                          "content": [tool_use]}),
            dict(base, type="user", timestamp=iso(t + 20),
                 message={"role": "user", "content": [{"type": "tool_result", "tool_use_id": "toolu_1", "content": "ok"}]}),
            dict(base, type="assistant", requestId="req_2", timestamp=iso(t + 30),
                 message={"id": "msg_2", "role": "assistant", "model": "claude-sonnet-4-5",
                          "usage": dict(usage, output_tokens=70),
                          "content": [{"type": "text", "text": "All 148 tests pass now."}]}),
            {"type": "summary", "summary": "Retry uploads", "leafUuid": "x"},
        ])
        return path

    def codex_rollout(self):
        day = datetime.fromtimestamp(self.now, timezone.utc)
        folder = os.path.join(self.home, ".codex", "sessions", "%04d" % day.year, "%02d" % day.month, "%02d" % day.day)
        path = os.path.join(folder, "rollout-%s-019a7c1e-5b2d-7f00-8c3a-3e9d41b6a2c8.jsonl" % day.strftime("%Y-%m-%dT%H-%M-%S"))
        t = self.now - 60
        total = {"input_tokens": 254100, "cached_input_tokens": 198000, "output_tokens": 14880,
                 "reasoning_output_tokens": 6120, "total_tokens": 275100}
        write_lines(path, [
            {"timestamp": iso(t), "type": "session_meta",
             "payload": {"id": "019a7c1e-5b2d-7f00-8c3a-3e9d41b6a2c8", "cwd": "/home/u/src/harbor", "git": {"branch": "form-kit"}}},
            {"timestamp": iso(t), "type": "turn_context", "payload": {"model": "gpt-5-codex", "cwd": "/home/u/src/harbor"}},
            {"timestamp": iso(t + 1), "type": "event_msg", "payload": {"type": "user_message", "message": "Migrate the settings page"}},
            {"timestamp": iso(t + 1), "type": "event_msg", "payload": {"type": "task_started", "model_context_window": 272000}},
            {"timestamp": iso(t + 10), "type": "something_new", "payload": {"whatever": True}},
            {"timestamp": iso(t + 20), "type": "event_msg", "payload": {
                "type": "token_count",
                "info": {"total_token_usage": total, "last_token_usage": dict(total, input_tokens=131200),
                         "model_context_window": 272000},
                "rate_limits": {"primary": {"used_percent": 38.0, "window_minutes": 300, "resets_in_seconds": 3600},
                                "secondary": {"used_percent": 91.0, "window_minutes": 10080, "resets_at": int(t + 86400)}}}},
        ])
        return path, t + 20

    def opencode_database(self):
        folder = os.path.join(self.home, ".local", "share", "opencode")
        os.makedirs(folder)
        db = sqlite3.connect(os.path.join(folder, "opencode.db"))
        db.executescript("""
            CREATE TABLE session (id TEXT PRIMARY KEY, project_id TEXT, parent_id TEXT, directory TEXT, title TEXT,
                                  time_created INTEGER, time_updated INTEGER);
            CREATE TABLE message (id TEXT PRIMARY KEY, session_id TEXT, time_created INTEGER, data TEXT);
        """)
        ms = int(self.now * 1000)
        db.execute("INSERT INTO session VALUES (?,?,?,?,?,?,?)",
                   ("ses_7f3a91c2d4e5", "p1", None, "/home/u/src/lantern-docs", "Write the release notes", ms - 90000, ms - 5000))
        db.execute("INSERT INTO session VALUES (?,?,?,?,?,?,?)",
                   ("ses_child", "p1", "ses_7f3a91c2d4e5", "/home/u/src/lantern-docs", "A subagent", ms - 90000, ms - 5000))
        db.execute("INSERT INTO session VALUES (?,?,?,?,?,?,?)",
                   ("ses_old", "p1", None, "/home/u/src/old", "Last week", ms - 9 * 86400000, ms - 8 * 86400000))
        messages = [
            {"role": "user", "time": {"created": ms - 60000}},
            {"role": "assistant", "modelID": "claude-sonnet-4-5", "time": {"created": ms - 50000, "completed": ms - 6000},
             "tokens": {"input": 200, "output": 5120, "reasoning": 0, "cache": {"read": 30100, "write": 9910}}},
        ]
        for i, message in enumerate(messages):
            db.execute("INSERT INTO message VALUES (?,?,?,?)",
                       ("msg_%d" % i, "ses_7f3a91c2d4e5", message["time"]["created"], json.dumps(message)))
        db.commit()
        db.close()

    def opencode_storage(self, messages):
        storage = os.path.join(self.home, ".local", "share", "opencode", "storage")
        ms = int(self.now * 1000)
        os.makedirs(os.path.join(storage, "session", "p1"))
        with open(os.path.join(storage, "session", "p1", "ses_tree.json"), "w") as f:
            json.dump({"id": "ses_tree", "title": "Tree", "directory": "/home/u/src/tree",
                       "time": {"created": ms - 90000, "updated": ms - 5000}}, f)
        folder = os.path.join(storage, "message", "ses_tree")
        os.makedirs(folder)
        for i in range(messages):
            with open(os.path.join(folder, "msg_%03d.json" % i), "w") as f:
                json.dump({"role": "assistant", "time": {"created": ms - 60000 + i, "completed": ms - 50000 + i},
                           "tokens": {"input": 1, "output": 10, "reasoning": 0, "cache": {"read": 0, "write": 0}}}, f)

    def pending(self, name, request, mode=0o600):
        folder = os.path.join(self.home, ".quillmoor", "approvals", "pending")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(request if isinstance(request, str) else json.dumps(request))
        os.chmod(path, mode)
        return path

    def request(self, request_id, session, pid=None):
        request = {"id": request_id, "kind": "permission", "agent": "claude", "session_id": session,
                   "project": "atlas", "tool_name": "Bash", "summary": "npm test -- upload",
                   "created_at": self.now - 5, "expires_at": self.now + 300, "can_always_allow": True}
        request["pid"] = os.getpid() if pid is None else pid
        return request


class ClaudeTranscripts(HomeTest):
    def test_a_finished_session_reads_with_its_tokens_counted_once(self):
        self.claude_transcript()
        _, snapshot = self.sample()
        [thread] = snapshot["codex"]["threads"]
        self.assertEqual(thread["agent"], "claude")
        self.assertEqual(thread["status"], "completed")
        self.assertEqual(thread["title"], "Retry uploads")
        self.assertEqual(thread["project"], "atlas")
        self.assertEqual(thread["branch"], "retry-uploads")
        self.assertEqual(thread["model"], "claude-sonnet-4-5")
        self.assertEqual(thread["activity"], "All 148 tests pass now.")
        self.assertEqual(thread["usage"]["output_tokens"], 120)
        self.assertEqual(thread["usage"]["input_tokens"], 2 * 1110)
        self.assertEqual(thread["usage"]["cached_input_tokens"], 2000)
        self.assertEqual(thread["context_tokens"], 1110)

    def test_growth_is_read_from_where_the_last_sample_stopped(self):
        path = self.claude_transcript()
        collector, _ = self.sample()
        session = next(iter(collector.claude.values()))
        offset = session.file.offset
        write_lines(path, [{"type": "user", "sessionId": "s", "cwd": "/home/u/src/atlas", "timestamp": iso(self.now),
                            "message": {"role": "user", "content": "Now add a test for it"}}], mode="a")
        _, snapshot = self.sample(collector)
        self.assertGreater(session.file.offset, offset)
        [thread] = snapshot["codex"]["threads"]
        self.assertEqual(thread["status"], "working")
        self.assertEqual(thread["turn_started_at"], session.turn_started_at)
        # Tokens were not counted again.
        self.assertEqual(thread["usage"]["output_tokens"], 120)

    def test_a_half_written_line_waits_for_its_end(self):
        path = self.claude_transcript()
        collector, _ = self.sample()
        line = json.dumps({"type": "user", "sessionId": "s", "timestamp": iso(self.now),
                           "message": {"role": "user", "content": "Half a prompt"}})
        with open(path, "a") as f:
            f.write(line[:25])
        _, snapshot = self.sample(collector)
        self.assertEqual(snapshot["codex"]["threads"][0]["status"], "completed")
        with open(path, "a") as f:
            f.write(line[25:] + "\n")
        _, snapshot = self.sample(collector)
        self.assertEqual(snapshot["codex"]["threads"][0]["status"], "working")

    def test_a_replaced_file_is_read_again_from_the_start(self):
        path = self.claude_transcript()
        collector, _ = self.sample()
        os.unlink(path)
        write_lines(path, [{"type": "user", "sessionId": "s", "timestamp": iso(self.now),
                            "message": {"role": "user", "content": "A fresh start"}}])
        _, snapshot = self.sample(collector)
        [thread] = snapshot["codex"]["threads"]
        self.assertEqual(thread["title"], "A fresh start")
        self.assertNotIn("usage", thread)

    def test_broken_lines_and_unknown_entries_are_skipped(self):
        path = self.claude_transcript()
        with open(path, "a") as f:
            f.write("not json at all\n{\"type\": \"brand-new-kind\", \"x\": 1}\n[1, 2]\n\n")
        _, snapshot = self.sample()
        self.assertEqual(snapshot["codex"]["threads"][0]["status"], "completed")

    def test_a_pending_request_makes_its_session_wait(self):
        self.claude_transcript(session="s-wait")
        self.pending("a" * 32 + ".json", self.request("a" * 32, "s-wait"))
        _, snapshot = self.sample()
        [thread] = snapshot["codex"]["threads"]
        self.assertEqual(thread["status"], "waiting")
        self.assertEqual(snapshot["codex"]["waiting"], 1)

    def test_several_config_folders_are_read(self):
        other = os.path.join(self.home, "work-claude")
        os.environ["CLAUDE_CONFIG_DIR"] = os.path.join(self.home, ".claude") + "," + other
        self.claude_transcript(session="one")
        path = self.claude_transcript(session="two", project="-home-u-src-other")
        os.makedirs(os.path.join(other, "projects"))
        shutil.move(os.path.dirname(path), os.path.join(other, "projects", "moved"))
        _, snapshot = self.sample()
        self.assertEqual(sorted(t["id"] for t in snapshot["codex"]["threads"]), ["one", "two"])

    def test_old_sessions_are_left_out(self):
        path = self.claude_transcript()
        os.utime(path, (self.now - 3 * 86400, self.now - 3 * 86400))
        _, snapshot = self.sample()
        self.assertEqual(snapshot["codex"]["threads"], [])


class CodexRollouts(HomeTest):
    def test_a_running_rollout_with_its_plan_usage(self):
        _, stamped = self.codex_rollout()
        _, snapshot = self.sample()
        [thread] = snapshot["codex"]["threads"]
        self.assertEqual(thread["agent"], "codex")
        self.assertEqual(thread["id"], "019a7c1e-5b2d-7f00-8c3a-3e9d41b6a2c8")
        self.assertEqual(thread["status"], "working")
        self.assertEqual(thread["title"], "Migrate the settings page")
        self.assertEqual(thread["branch"], "form-kit")
        self.assertEqual(thread["usage"]["total_tokens"], 275100)
        self.assertEqual(thread["context_tokens"], 131200)
        self.assertEqual(thread["context_window"], 272000)
        limits = snapshot["limits"]["codex"]
        self.assertEqual(limits["five_hour"]["used_percent"], 38.0)
        self.assertAlmostEqual(limits["five_hour"]["resets_at"], stamped + 3600, places=2)
        self.assertEqual(limits["weekly"]["used_percent"], 91.0)
        self.assertEqual(limits["source"], "session log")

    def test_one_session_in_two_rollout_files_shows_once_as_its_newest_file_says(self):
        path, _ = self.codex_rollout()
        older = os.path.join(os.path.dirname(path), "rollout-2000-01-01T00-00-00-019a7c1e-5b2d-7f00-8c3a-3e9d41b6a2c8.jsonl")
        shutil.copyfile(path, older)
        os.utime(older, (self.now - 1000, self.now - 1000))
        _, snapshot = self.sample()
        [thread] = snapshot["codex"]["threads"]
        self.assertEqual(thread["id"], "019a7c1e-5b2d-7f00-8c3a-3e9d41b6a2c8")
        self.assertEqual(thread["status"], "working")

    def test_a_completed_turn(self):
        path, _ = self.codex_rollout()
        write_lines(path, [{"timestamp": iso(self.now), "type": "event_msg",
                            "payload": {"type": "task_complete", "last_agent_message": "The settings page uses the form kit."}}],
                    mode="a")
        _, snapshot = self.sample()
        [thread] = snapshot["codex"]["threads"]
        self.assertEqual(thread["status"], "completed")
        self.assertEqual(thread["activity"], "The settings page uses the form kit.")


class OpenCodeSessions(HomeTest):
    def test_the_database_is_read_read_only(self):
        self.opencode_database()
        database = os.path.join(self.home, ".local", "share", "opencode", "opencode.db")
        before = os.stat(database).st_mtime_ns
        _, snapshot = self.sample()
        [thread] = snapshot["codex"]["threads"]
        self.assertEqual(thread["id"], "ses_7f3a91c2d4e5")
        self.assertEqual(thread["agent"], "opencode")
        self.assertEqual(thread["status"], "completed")
        self.assertEqual(thread["project"], "lantern-docs")
        self.assertEqual(thread["usage"]["output_tokens"], 5120)
        self.assertEqual(os.stat(database).st_mtime_ns, before)

    def test_an_unknown_database_gives_a_warning_not_a_crash(self):
        folder = os.path.join(self.home, ".local", "share", "opencode")
        os.makedirs(folder)
        db = sqlite3.connect(os.path.join(folder, "opencode.db"))
        db.execute("CREATE TABLE something (x)")
        db.commit()
        db.close()
        _, snapshot = self.sample()
        self.assertIn("OpenCode", snapshot["codex"]["warning"])


class PlanUsage(HomeTest):
    def test_the_status_line_file_with_iso_reset_times(self):
        folder = os.path.join(self.home, ".quillmoor")
        os.makedirs(folder)
        with open(os.path.join(folder, "usage"), "w") as f:
            json.dump({"claude": {"five_hour": {"used_percent": 82, "resets_at": "2026-12-14T18:00:00Z"},
                                  "weekly": {"used_percent": 46.5, "resets_at": 1797517800},
                                  "observed_at": 1797240570, "source": "status line"}}, f)
        _, snapshot = self.sample()
        claude = snapshot["limits"]["claude"]
        self.assertEqual(claude["five_hour"]["resets_at"], datetime(2026, 12, 14, 18, tzinfo=timezone.utc).timestamp())
        self.assertEqual(claude["weekly"]["resets_at"], 1797517800)
        self.assertEqual(claude["source"], "status line")

    def test_an_unreadable_usage_file_is_no_usage(self):
        folder = os.path.join(self.home, ".quillmoor")
        os.makedirs(folder)
        with open(os.path.join(folder, "usage"), "w") as f:
            f.write("{\"claude\": {\"five_hour\": {\"used_percent\": \"lots\"}}")
        _, snapshot = self.sample()
        self.assertNotIn("limits", snapshot)


class RemoteApprovals(HomeTest):
    def test_only_live_small_regular_requests_of_this_user_are_sent(self):
        live = "b" * 32
        self.pending(live + ".json", self.request(live, "s1"))
        self.pending("c" * 32 + ".json", self.request("c" * 32, "s1", pid=2147483000))  # no such process
        self.pending("d" * 32 + ".json", json.dumps(self.request("d" * 32, "s1")) + " " * 70000)  # too large
        target = self.pending("elsewhere.txt", self.request("e" * 32, "s1"))
        os.symlink(target, os.path.join(os.path.dirname(target), "e" * 32 + ".json"))
        _, snapshot = self.sample(approval_wait=590, send_approvals=True)
        self.assertEqual([r["id"] for r in snapshot["approvals"]], [live])

    def test_the_listener_file_lives_as_long_as_the_collector(self):
        collector = self.collector.Collector(approval_wait=300, send_approvals=True)
        collector.keep_listener(self.now)
        listener = os.path.join(self.home, ".quillmoor", "approvals", "listener")
        with open(listener, "rb") as f:
            self.assertEqual(f.read(), b'{"wait":300}')
        self.assertEqual(os.stat(listener).st_mode & 0o777, 0o600)
        collector.remove_listener()
        self.assertFalse(os.path.exists(listener))

    def test_a_collector_that_stops_leaves_a_newer_collectors_listener(self):
        # A reconnect starts the new collector before the old one notices that the app
        # is gone: the old one must not take the new one's listener with it.
        older = self.collector.Collector(approval_wait=300, send_approvals=True)
        newer = self.collector.Collector(approval_wait=300, send_approvals=True)
        older.keep_listener(self.now)
        newer.keep_listener(self.now + 1)
        older.remove_listener()
        listener = os.path.join(self.home, ".quillmoor", "approvals", "listener")
        with open(listener, "rb") as f:
            self.assertEqual(f.read(), b'{"wait":300}')
        newer.remove_listener()
        self.assertFalse(os.path.exists(listener))

    def test_an_older_collector_takes_the_listener_back_only_from_a_newer_one_that_stopped_writing(self):
        # The app ends the old collector once the new one has printed, which a slow link or a
        # busy machine can put off past the new one's rewrites: the old one must not take
        # the listener back meanwhile, or its end removes it under a waiting hook.
        listener = os.path.join(self.home, ".quillmoor", "approvals", "listener")
        for age, taken_back in ((6, False), (11, True)):
            with self.subTest(age=age):
                older = self.collector.Collector(approval_wait=300, send_approvals=True)
                newer = self.collector.Collector(approval_wait=300, send_approvals=True)
                older.keep_listener(self.now)
                newer.keep_listener(self.now + 1)
                written = time.time() - age
                os.utime(listener, (written, written))
                older.keep_listener(self.now + 1 + age)
                older.remove_listener()
                self.assertEqual(os.path.exists(listener), not taken_back)
                newer.remove_listener()
                older.remove_listener()

    def test_an_older_collector_knows_its_listener_by_more_than_the_inode(self):
        # Once the newer collector's first file replaced the older one's, the file system
        # may give the older one's inode number to the newer one's next file (ext4 does at
        # once); and on a machine where the app itself also listens, it dates the same
        # file at its heartbeat. Either way the file is someone else's heartbeat: the
        # older collector neither rewrites it nor removes it when it ends.
        listener = os.path.join(self.home, ".quillmoor", "approvals", "listener")

        def newer_rewrites(older, newer):
            newer.keep_listener(self.now + 1)
            newer.keep_listener(self.now + 6)

        def another_dates_it(older, newer):
            later = os.lstat(listener).st_mtime + 2
            os.utime(listener, (later, later))

        for name, change in (("the inode reused", newer_rewrites), ("the same file dated later", another_dates_it)):
            with self.subTest(name):
                older = self.collector.Collector(approval_wait=300, send_approvals=True)
                newer = self.collector.Collector(approval_wait=300, send_approvals=True)
                older.keep_listener(self.now)
                change(older, newer)
                theirs = os.lstat(listener)
                older.keep_listener(self.now + 7)
                older.remove_listener()
                self.assertTrue(os.path.exists(listener))
                self.assertEqual((os.lstat(listener).st_ino, os.lstat(listener).st_mtime_ns),
                                 (theirs.st_ino, theirs.st_mtime_ns))
                os.unlink(listener)

    def test_an_older_collector_looks_again_at_each_sample_while_another_keeps_the_listener(self):
        # The hook gives up on a listener 15 s old: the older collector must take it back
        # within a sample of its turning 10 s old, not a whole heartbeat later.
        listener = os.path.join(self.home, ".quillmoor", "approvals", "listener")
        older = self.collector.Collector(approval_wait=300, send_approvals=True)
        newer = self.collector.Collector(approval_wait=300, send_approvals=True)
        older.keep_listener(self.now)
        newer.keep_listener(self.now + 1)
        written = time.time() - 9
        os.utime(listener, (written, written))
        older.keep_listener(self.now + 6)
        self.assertEqual(os.lstat(listener).st_mtime, written)
        os.utime(listener, (written - 2, written - 2))
        older.keep_listener(self.now + 8)
        self.assertGreater(os.lstat(listener).st_mtime, written)

    def test_this_machine_sends_no_requests_and_keeps_no_listener(self):
        self.pending("b" * 32 + ".json", self.request("b" * 32, "s1"))
        _, snapshot = self.sample()
        self.assertNotIn("approvals", snapshot)


class AsTheAppRunsIt(HomeTest):
    def test_three_lines_from_the_script_sent_on_standard_input(self):
        self.claude_transcript()
        self.codex_rollout()
        env = dict(os.environ, HOME=self.home)
        process = subprocess.Popen([sys.executable, "-u", "-", "--interval", "0.2", "--approval-wait", "590"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        process.stdin.write(sent_script())
        process.stdin.close()
        lines = [process.stdout.readline().decode().rstrip("\n") for _ in range(3)]
        listener = os.path.join(self.home, ".quillmoor", "approvals", "listener")
        self.assertTrue(os.path.exists(listener))
        process.stdout.close()
        process.terminate()
        process.wait(timeout=60)
        self.assertEqual(process.stderr.read(), b"")
        process.stderr.close()
        self.assertFalse(os.path.exists(listener))
        output = self.check_lines(lines)
        self.assertIn("2 sessions", output)

    def test_a_bad_interval_is_refused_with_a_reason(self):
        result = subprocess.run([sys.executable, SCRIPT, "--interval", "0"], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"interval", result.stderr)


def raw_line(text):
    return text + "\n"


class OddContent(HomeTest):
    """What real agents and real folders hold beside the usual: never the end of a line."""

    CLAUDE_LINES = {
        # A JavaScript writer that cut an emoji in half.
        "lone surrogate": '{"type":"user","timestamp":"%s","cwd":"/home/u/src/\\ud83d","message":{"role":"user","content":"Fix \\ud83d"}}',
        "NaN count": '{"type":"assistant","requestId":"r9","timestamp":"%s","message":{"id":"m9","model":"x","usage":{"input_tokens":NaN,"output_tokens":1e999},"content":[{"type":"text","text":"Done"}]}}',
        "400-digit count": '{"type":"assistant","requestId":"r8","timestamp":"%s","message":{"id":"m8","model":"x","usage":{"input_tokens":' + "9" * 400 + '},"content":[{"type":"text","text":"Done"}]}}',
        "huge time": '{"type":"assistant","timestamp":1e999,"message":{"id":"m7","content":"%s"}}',
        "values of other types": '{"type":"user","timestamp":"%s","message":{"role":"user","content":[{"type":"tool_result","tool_use_id":["a"]},{"type":"text","text":7}]}}',
        "unhashable ids": '{"type":"assistant","requestId":{"a":1},"timestamp":"%s","message":{"id":[1],"usage":{},"content":[{"type":"tool_use","id":{"x":1},"name":"Bash","input":{}}]}}',
    }

    def test_each_odd_line_leaves_its_session_on_a_line_the_app_reads(self):
        for case, text in self.CLAUDE_LINES.items():
            with self.subTest(case):
                path = self.claude_transcript(session="odd-" + case.replace(" ", "-"))
                try:
                    with open(path, "a") as f:
                        f.write(raw_line(text % iso(self.now)))
                    _, snapshot = self.sample()
                    ids = [t["id"] for t in snapshot["codex"]["threads"]]
                    self.assertIn("odd-" + case.replace(" ", "-"), ids)
                finally:
                    os.unlink(path)

    def test_odd_codex_limits_and_usage_file_are_left_out(self):
        path, _ = self.codex_rollout()
        with open(path, "a") as f:
            f.write(raw_line('{"timestamp":"%s","type":"event_msg","payload":{"type":"token_count",'
                             '"info":{"total_token_usage":{"input_tokens":1e999},"model_context_window":%s},'
                             '"rate_limits":{"primary":{"used_percent":%s,"window_minutes":[300],"resets_in_seconds":Infinity},'
                             '"secondary":{"used_percent":NaN}}}}' % (iso(self.now), "9" * 400, "9" * 400)))
        folder = os.path.join(self.home, ".quillmoor")
        os.makedirs(folder)
        with open(os.path.join(folder, "usage"), "w") as f:
            f.write('{"claude":{"five_hour":{"used_percent":%s,"resets_at":1e999},"weekly":{"used_percent":NaN}}}' % ("9" * 400))
        _, snapshot = self.sample()
        [thread] = snapshot["codex"]["threads"]
        self.assertEqual(thread["context_window"], 272000)
        self.assertNotIn("claude", snapshot.get("limits", {}))

    def test_folder_and_file_names_that_are_not_utf8(self):
        # A project folder and a session file with a Latin-1 byte: readable text for the
        # project, a distinct id for the file, and no folder the app could not open.
        folder = os.path.join(os.fsencode(self.home), b".claude", b"projects", b"caf\xe9")
        os.makedirs(folder)
        with open(os.path.join(folder, b"s\xe9ance.jsonl"), "w") as f:
            f.write(raw_line(json.dumps({"type": "user", "timestamp": iso(self.now - 60),
                                         "message": {"role": "user", "content": "Bonjour"}})))
        cwd = os.fsdecode(os.path.join(os.fsencode(self.home), b"caf\xe9"))
        path = self.claude_transcript(session="with-odd-cwd")
        with open(path, "a") as f:
            f.write(raw_line(json.dumps({"type": "user", "timestamp": iso(self.now), "cwd": cwd,
                                         "message": {"role": "user", "content": "Again"}})))
        _, snapshot = self.sample()
        threads = {t["id"]: t for t in snapshot["codex"]["threads"]}
        self.assertEqual(threads["s\\xe9ance"]["project"], "caf\ufffd")
        self.assertNotIn("cwd", threads["with-odd-cwd"])
        self.assertEqual(threads["with-odd-cwd"]["project"], "caf\ufffd")

    def test_every_run_of_the_script_survives_them_all(self):
        for case, text in self.CLAUDE_LINES.items():
            path = self.claude_transcript(session="odd-" + case.replace(" ", "-"))
            with open(path, "a") as f:
                f.write(raw_line(text % iso(self.now)))
        folder = os.path.join(os.fsencode(self.home), b".claude", b"projects", b"caf\xe9")
        os.makedirs(folder)
        with open(os.path.join(folder, b"s\xe9ance.jsonl"), "w") as f:
            f.write(raw_line(json.dumps({"type": "user", "timestamp": iso(time.time()),
                                         "message": {"role": "user", "content": "Bonjour"}})))
        # Each reconnect starts the script afresh on the same home.
        for _ in range(2):
            snapshots = self.run_as_the_app_does(lines=2)
            self.assertEqual(len(snapshots[-1]["codex"]["threads"]), len(self.CLAUDE_LINES) + 1)


class FilesThatAreNotFiles(HomeTest):
    """A FIFO, a device or a link where a file is expected is passed over, never waited on."""

    def test_fifos_and_links_to_devices_are_passed_over(self):
        self.opencode_storage(messages=3)
        os.mkfifo(os.path.join(self.home, ".local", "share", "opencode", "storage", "message", "ses_tree", "msg_fifo.json"))
        os.makedirs(os.path.join(self.home, ".quillmoor"))
        os.mkfifo(os.path.join(self.home, ".quillmoor", "usage"))
        path = self.claude_transcript()
        os.mkfifo(os.path.join(os.path.dirname(path), "fifo.jsonl"))
        os.symlink("/dev/zero", os.path.join(os.path.dirname(path), "zero.jsonl"))
        [snapshot] = self.run_as_the_app_does()
        self.assertEqual(sorted(t["id"] for t in snapshot["codex"]["threads"]),
                         ["4f1c2a9e-7d3b-4e21-9a55-0c6e8b1d2f70", "ses_tree"])


class MessageIdsAreForgotten(HomeTest):
    def test_the_seen_ids_of_a_long_transcript_stay_few(self):
        path = os.path.join(self.home, ".claude", "projects", "-p", "long.jsonl")
        usage = {"input_tokens": 1, "output_tokens": 1}
        write_lines(path, [{"type": "assistant", "requestId": "r%d" % i, "timestamp": iso(self.now),
                            "message": {"id": "m%d" % i, "usage": usage, "content": "x"}} for i in range(5000) for _ in (0, 1)])
        collector, snapshot = self.sample()
        [thread] = snapshot["codex"]["threads"]
        self.assertEqual(thread["usage"]["output_tokens"], 5000)
        self.assertLessEqual(len(next(iter(collector.claude.values())).seen_messages), 256)


class RewrittenTranscripts(HomeTest):
    def prompt(self, text, pad=0):
        return {"type": "user", "sessionId": "s", "timestamp": iso(self.now), "padding": "x" * pad,
                "message": {"role": "user", "content": text}}

    def test_a_file_truncated_and_written_again_is_read_from_its_start(self):
        path = self.claude_transcript()
        collector, _ = self.sample()
        size = os.path.getsize(path)
        # Same file, emptied and written again, now longer than before.
        write_lines(path, [self.prompt("Started over", pad=size)] + [self.prompt("and more")])
        _, snapshot = self.sample(collector)
        [thread] = snapshot["codex"]["threads"]
        self.assertEqual(thread["title"], "Started over")
        self.assertNotIn("usage", thread)

    def test_a_large_replacement_is_read_from_its_start(self):
        path = self.claude_transcript()
        collector, _ = self.sample()
        os.unlink(path)
        write_lines(path, [self.prompt("The new first prompt")] + [self.prompt("filler", pad=100000)] * 50)
        self.assertGreater(os.path.getsize(path), self.collector.FIRST_READ_BYTES)
        _, snapshot = self.sample(collector)
        [thread] = snapshot["codex"]["threads"]
        self.assertEqual(thread["title"], "The new first prompt")


class CodexListing(HomeTest):
    def test_a_rollout_resumed_in_an_old_day_folder_is_listed(self):
        path, _ = self.codex_rollout()
        sessions = os.path.join(self.home, ".codex", "sessions")
        old = os.path.join(sessions, "2025", "01", "05", "rollout-2025-01-05T10-00-00-0199aaaa-0000-7000-8000-000000000001.jsonl")
        os.makedirs(os.path.dirname(old))
        shutil.copyfile(path, old)
        with open(old, "a") as f:
            f.write(raw_line(json.dumps({"timestamp": iso(self.now), "type": "session_meta",
                                         "payload": {"id": "0199aaaa-0000-7000-8000-000000000001"}})))
        for day in ("11", "12", "13"):
            os.makedirs(os.path.join(sessions, "2025", "02", day))
        os.makedirs(os.path.join(sessions, "2025", "03", "01"))
        _, snapshot = self.sample()
        self.assertIn("0199aaaa-0000-7000-8000-000000000001", [t["id"] for t in snapshot["codex"]["threads"]])


class OpenCodeReadsWhatChanged(HomeTest):
    def big_database(self, sessions=3, messages=400, updated_column=True):
        folder = os.path.join(self.home, ".local", "share", "opencode")
        os.makedirs(folder)
        path = os.path.join(folder, "opencode.db")
        db = sqlite3.connect(path)
        db.executescript("""
            CREATE TABLE session (id TEXT PRIMARY KEY, parent_id TEXT, directory TEXT, title TEXT,
                                  time_created INTEGER, time_updated INTEGER);
            CREATE TABLE message (id TEXT PRIMARY KEY, session_id TEXT, time_created INTEGER, %s data TEXT);
        """ % ("time_updated INTEGER," if updated_column else ""))
        ms = int(self.now * 1000)
        for s in range(sessions):
            db.execute("INSERT INTO session VALUES (?,?,?,?,?,?)", ("ses_%d" % s, None, "/p", "T", ms - 90000, ms - 5000))
            for i in range(messages):
                message = {"role": "assistant", "time": {"created": ms - 60000 + i, "completed": ms - 50000 + i},
                           "tokens": {"input": 1, "output": 10, "reasoning": 0, "cache": {"read": 0, "write": 0}}}
                values = ["msg_%d_%03d" % (s, i), "ses_%d" % s, ms - 60000 + i]
                if updated_column:
                    values.append(ms - 50000 + i)
                db.execute("INSERT INTO message VALUES (%s)" % ",".join("?" * (len(values) + 1)), values + [json.dumps(message)])
        db.commit()
        return db, ms

    def counting_decodes(self):
        decoded = []
        original = self.collector.load_json

        def counted(data):
            decoded.append(data)
            return original(data)

        self.collector.load_json = counted
        return decoded

    def test_tokens_count_every_message_and_a_quiet_sample_decodes_none(self):
        for updated_column in (True, False):
            with self.subTest(updated_column=updated_column):
                self.home_again()
                db, ms = self.big_database(updated_column=updated_column)
                collector, snapshot = self.sample()
                self.assertEqual([t["usage"]["output_tokens"] for t in snapshot["codex"]["threads"]], [4000] * 3)
                decoded = self.counting_decodes()
                self.sample(collector)
                self.assertEqual(decoded, [])
                # One message finishes being written in place: only what changed is read again.
                stamp = ms + 1000
                message = {"role": "assistant", "time": {"created": ms, "completed": stamp},
                           "tokens": {"input": 1, "output": 500, "reasoning": 0, "cache": {"read": 0, "write": 0}}}
                if updated_column:
                    db.execute("UPDATE message SET data = ?, time_updated = ? WHERE id = 'msg_1_399'", (json.dumps(message), stamp))
                else:
                    db.execute("UPDATE message SET data = ? WHERE id = 'msg_1_399'", (json.dumps(message),))
                db.execute("UPDATE session SET time_updated = ? WHERE id = 'ses_1'", (stamp,))
                db.commit()
                db.close()
                _, snapshot = self.sample(collector)
                tokens = {t["id"]: t["usage"]["output_tokens"] for t in snapshot["codex"]["threads"]}
                self.assertEqual(tokens, {"ses_0": 4000, "ses_1": 4490, "ses_2": 4000})
                self.assertLessEqual(len(decoded), 400 if not updated_column else 2)

    def test_a_message_rewritten_in_place_is_seen_at_work_at_once_and_else_by_the_sweep(self):
        # OpenCode rewrites a message's row while it streams; the session's row and its
        # message count stay as they were.
        db, ms = self.big_database(sessions=2, messages=3)
        streaming = {"role": "assistant", "time": {"created": ms}, "tokens": {"input": 1, "output": 7, "reasoning": 0,
                                                                            "cache": {"read": 0, "write": 0}}}
        db.execute("UPDATE message SET data = ?, time_updated = ? WHERE id = 'msg_0_002'", (json.dumps(streaming), ms))
        db.commit()
        collector, snapshot = self.sample()
        status = {t["id"]: t["status"] for t in snapshot["codex"]["threads"]}
        self.assertEqual(status, {"ses_0": "working", "ses_1": "completed"})

        def rewrite(message_id, output, stamp, completed):
            message = {"role": "assistant", "time": {"created": ms, "completed": stamp} if completed else {"created": ms},
                       "tokens": {"input": 1, "output": output, "reasoning": 0, "cache": {"read": 0, "write": 0}}}
            db.execute("UPDATE message SET data = ?, time_updated = ? WHERE id = ?", (json.dumps(message), stamp, message_id))
            db.commit()

        def tokens(after):
            self.now += after
            _, snapshot = self.sample(collector)
            return {t["id"]: t["usage"]["output_tokens"] for t in snapshot["codex"]["threads"]}

        rewrite("msg_0_002", 90, ms + 1, completed=False)
        self.assertEqual(tokens(2), {"ses_0": 110, "ses_1": 30})
        rewrite("msg_0_002", 120, ms + 2, completed=True)
        self.assertEqual(tokens(2), {"ses_0": 140, "ses_1": 30})
        # A finished session is looked over less often, but within half a minute.
        rewrite("msg_1_001", 50, ms + 3, completed=True)
        seen = [tokens(2)["ses_1"] for _ in range(15)]
        self.assertEqual(seen[-1], 70)
        self.assertIn(30, seen)

    def home_again(self):
        shutil.rmtree(self.home)
        os.makedirs(self.home)
        self.collector = load_collector()

    def test_the_older_tree_counts_every_message_and_reads_only_what_changed(self):
        self.opencode_storage(messages=120)
        collector, snapshot = self.sample()
        [thread] = snapshot["codex"]["threads"]
        self.assertEqual(thread["usage"]["output_tokens"], 1200)
        self.assertEqual(thread["status"], "completed")
        decoded = self.counting_decodes()
        self.sample(collector)
        self.assertEqual(len(decoded), 1)  # the session's own file, nothing of its messages
        folder = os.path.join(self.home, ".local", "share", "opencode", "storage", "message", "ses_tree")
        with open(os.path.join(folder, "msg_999.json"), "w") as f:
            json.dump({"role": "user", "time": {"created": int(self.now * 1000)}}, f)
        del decoded[:]
        _, snapshot = self.sample(collector)
        [thread] = snapshot["codex"]["threads"]
        self.assertEqual(thread["status"], "working")
        self.assertEqual(len(decoded), 2)


class HugeTexts(HomeTest):
    """Texts of a million characters or more in agents' files: every one is cut or left out
    as the app would show it, and each line stays one the app's transport takes."""

    HUGE = 2000000

    def claude_line(self, session, **fields):
        path = os.path.join(self.home, ".claude", "projects", "-home-u-src-atlas", session + ".jsonl")
        entry = {"type": "user", "sessionId": session, "timestamp": iso(self.now - 30),
                 "message": {"role": "user", "content": "Add retry"}}
        if "model" in fields:
            entry = {"type": "assistant", "requestId": "r1", "timestamp": iso(self.now - 30),
                     "message": {"id": "m1", "model": fields.pop("model"), "content": [{"type": "text", "text": "Done"}]}}
        entry.update(fields)
        write_lines(path, [entry])

    def codex_lines(self, uuid, meta=None, context=None, plan=None):
        day = datetime.fromtimestamp(self.now, timezone.utc)
        folder = os.path.join(self.home, ".codex", "sessions", "%04d" % day.year, "%02d" % day.month, "%02d" % day.day)
        path = os.path.join(folder, "rollout-2025-01-01T00-00-00-%s.jsonl" % uuid)
        t = iso(self.now - 30)
        entries = [{"timestamp": t, "type": "session_meta", "payload": dict({"id": uuid, "cwd": "/home/u/src/h"}, **(meta or {}))},
                   {"timestamp": t, "type": "turn_context", "payload": dict({"model": "gpt-5-codex"}, **(context or {}))}]
        if plan is not None:
            entries.append({"timestamp": t, "type": "event_msg", "payload": {
                "type": "token_count", "rate_limits": {"primary": {"used_percent": 5.0, "window_minutes": 300},
                                                       "plan_type": plan}}})
        write_lines(path, entries)

    def test_each_huge_text_is_cut_or_left_out(self):
        huge = self.HUGE
        self.claude_line("claude-cwd", cwd="/" + "c" * huge)
        self.claude_line("claude-model", model="m" * huge)
        # A rollout line of two million characters stays below the 2 MiB a line may take.
        codex = {
            "codex-id": ("019a7c1e-0000-7f00-8c3a-000000000001", {"meta": {"id": "i" * huge}}),
            "codex-cwd": ("019a7c1e-0000-7f00-8c3a-000000000002", {"meta": {"cwd": "/" + "c" * huge}}),
            "codex-model": ("019a7c1e-0000-7f00-8c3a-000000000003", {"context": {"model": "m" * huge}}),
            "codex-plan": ("019a7c1e-0000-7f00-8c3a-000000000004", {"plan": "p" * huge}),
        }
        for uuid, texts in codex.values():
            self.codex_lines(uuid, **texts)
        self.opencode_database()
        db = sqlite3.connect(os.path.join(self.home, ".local", "share", "opencode", "opencode.db"))
        ms = int(self.now * 1000)
        db.execute("INSERT INTO session VALUES (?,?,?,?,?,?,?)", ("o" * huge, "p1", None, "/p", "Long id", ms, ms))
        db.execute("INSERT INTO session VALUES (?,?,?,?,?,?,?)", ("ses_far", "p1", None, "/" + "d" * huge, "Far", ms, ms))
        db.execute("INSERT INTO message VALUES (?,?,?,?)", ("msg_far", "ses_far", ms, json.dumps(
            {"role": "assistant", "modelID": "m" * huge, "time": {"created": ms, "completed": ms}})))
        db.commit()
        db.close()
        os.makedirs(os.path.join(self.home, ".quillmoor"))
        with open(os.path.join(self.home, ".quillmoor", "usage"), "w") as f:
            json.dump({"claude": {"five_hour": {"used_percent": 12.0}, "plan": "p" * 30000, "source": "s" * 30000}}, f)

        [snapshot] = self.run_as_the_app_does()
        self.assertLess(len(self.printed[0]), 65536)
        threads = {t["id"]: t for t in snapshot["codex"]["threads"]}
        expected = {
            # id: (member, longest it may be; None when it is left out)
            "claude-cwd": ("cwd", None),
            "claude-model": ("model", 200),
            codex["codex-id"][0]: ("id", 36),
            codex["codex-cwd"][0]: ("cwd", None),
            codex["codex-model"][0]: ("model", 200),
            "ses_far": ("cwd", None),
        }
        for session, (member, longest) in expected.items():
            with self.subTest(session):
                self.assertIn(session, threads)
                if longest is None:
                    self.assertNotIn(member, threads[session])
                else:
                    self.assertLessEqual(len(threads[session][member]), longest)
        self.assertEqual(threads["claude-cwd"]["project"], "-home-u-src-atlas")
        self.assertLessEqual(len(threads["ses_far"]["model"]), 200)
        self.assertNotIn("o" * huge, threads)
        self.assertIn("Some agent sessions could not be read.", snapshot["codex"]["warning"])
        for agent in ("claude", "codex"):
            with self.subTest(agent):
                self.assertLessEqual(len(snapshot["limits"][agent]["plan"]), 200)
        self.assertLessEqual(len(snapshot["limits"]["claude"]["source"]), 200)

    def test_a_home_full_of_long_texts_and_requests_still_fits_the_transport(self):
        # Every session at the longest folder kept, written as six bytes a character.
        folder = "/" + "\x01" * 4000
        for i in range(70):
            path = os.path.join(self.home, ".claude", "projects", "p", "s%02d.jsonl" % i)
            write_lines(path, [{"type": "user", "sessionId": "s", "cwd": folder, "timestamp": iso(self.now - 60),
                                "message": {"role": "user", "content": "Prompt %d" % i}}])
            os.utime(path, (self.now - i, self.now - i))
        # Requests at the size cap, and one that grows past it when written again.
        self.pending("0" * 32 + ".json", json.dumps(self.request("0" * 32, "s00"))[:-1] +
                     ', "numbers": [' + ",".join(["1e15"] * 12000) + "]}")
        for i in range(16):
            request = self.request("%032x" % (i + 1), "s%02d" % (i + 1))
            request["summary"] = "x" * (65536 - 400 - len(json.dumps(request)))
            self.pending(request["id"] + ".json", request)

        [snapshot] = self.run_as_the_app_does(approvals=True)
        # The app's transport takes the line, whatever the collector's own cap says.
        self.assertLessEqual(len(self.printed[0]), transport_limit())
        self.assertEqual(sorted(r["id"] for r in snapshot["approvals"]), ["%032x" % (i + 1) for i in range(16)])
        threads = snapshot["codex"]["threads"]
        # The newest sessions stay; the oldest give way, and the app is told.
        self.assertGreater(len(threads), 10)
        self.assertLess(len(threads), 64)
        self.assertEqual([t["id"] for t in threads], ["s%02d" % i for i in range(len(threads))])
        self.assertEqual(threads[0]["cwd"], folder)
        self.assertIn("Some agent sessions could not be read.", snapshot["codex"]["warning"])
        self.assertLessEqual(len(self.printed[0]), self.collector.MAX_OUTPUT_BYTES)
        self.assertLess(self.collector.MAX_OUTPUT_BYTES, transport_limit())


class DeepRequests(HomeTest):
    """A pending request nested hundreds of levels deep is no request: it is passed over,
    and the machine's sessions and other requests stay."""

    NESTINGS = {
        "lists 330 deep": "[" * 330 + "]" * 330,
        "lists 600 deep": "[" * 600 + "]" * 600,
        "lists in objects 600 deep": '{"a":[' * 300 + "]}" * 300,
    }

    def test_each_deep_request_is_passed_over(self):
        self.claude_transcript(session="s-deep")
        self.pending("b" * 32 + ".json", self.request("b" * 32, "other"))
        for case, nested in self.NESTINGS.items():
            with self.subTest(case):
                body = json.dumps(self.request("a" * 32, "s-deep"))
                path = self.pending("a" * 32 + ".json", body[:-1] + ', "detail": ' + nested + "}")
                [snapshot] = self.run_as_the_app_does(approvals=True)
                [thread] = snapshot["codex"]["threads"]
                self.assertEqual((thread["id"], thread["status"]), ("s-deep", "completed"))
                self.assertNotIn("warning", snapshot["codex"])
                self.assertEqual([r["id"] for r in snapshot["approvals"]], ["b" * 32])
                os.unlink(path)



class OneScript(unittest.TestCase):
    """The collector is kept in parts by source and runs, here and on other machines, as
    one script the build joins."""

    def test_the_script_that_runs_is_its_parts_joined(self):
        with open(SCRIPT, "rb") as f:
            self.assertEqual(f.read(), assemble.assembled(), "the built collector is not its parts joined")

    def test_every_part_is_joined(self):
        beside = sorted(name for name in os.listdir(PARTS) if name.endswith(".py") and name != "assemble.py")
        self.assertEqual(sorted(assemble.parts()), beside)


if __name__ == "__main__":
    unittest.main()
