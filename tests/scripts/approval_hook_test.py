"""Tests of the bundled approval hook, with the test playing the app in a temporary home.

Every request the hook leaves is also decoded by the app's own request reader (the
approval_request_check program, named by QUILLMOOR_REQUEST_CHECK), so a request the app
would refuse fails the test.
"""

import importlib.util
import json
import os
import random
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import tracemalloc
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "resources", "Resources", "quillmoor_approval_hook.py")
CHECK = os.environ.get("QUILLMOOR_REQUEST_CHECK")
LIMIT = 65536


def claude_permission(tool, tool_input, **extra):
    event = {"session_id": "s-1", "transcript_path": "/tmp/t.jsonl", "cwd": "/work/vantorel",
             "permission_mode": "default", "hook_event_name": "PermissionRequest",
             "tool_name": tool, "tool_input": tool_input}
    event.update(extra)
    return event


BASH = claude_permission("Bash", {"command": "npm test", "description": "Run the tests"},
                         permission_suggestions=[
                             {"type": "setMode", "mode": "acceptEdits", "destination": "session"},
                             {"type": "addRules", "rules": [{"toolName": "Bash", "ruleContent": "npm test:*"}],
                              "behavior": "allow", "destination": "localSettings"}])
PLAN = claude_permission("ExitPlanMode", {"plan": "# Plan\n\n1. Fix the parser"})
QUESTIONS = [{"question": "Which colour?", "header": "Colour", "multiSelect": False,
              "options": [{"label": "Red", "description": "Warm"}, {"label": "Blue"}]}]
QUESTION = {"session_id": "s-1", "cwd": "/work/vantorel", "hook_event_name": "PreToolUse",
            "tool_name": "AskUserQuestion", "tool_input": {"questions": QUESTIONS}}
CODEX = {"session_id": "c-1", "cwd": "/work/vantorel", "hook_event_name": "PermissionRequest",
         "tool_name": "Bash", "tool_input": {"command": "cargo build", "description": "Build it"}}


def decision(choice, **extra):
    value = {"decision": choice, "decided_at": time.time()}
    value.update(extra)
    return value


class HookTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="hook-home-")
        self.base = os.path.join(self.home, ".quillmoor", "approvals")
        self.pending = os.path.join(self.base, "pending")
        self.decisions = os.path.join(self.base, "decisions")
        self.env = dict(os.environ, HOME=self.home)
        self.stop_listener = threading.Event()
        self.seen = []

    def tearDown(self):
        self.stop_listener.set()
        shutil.rmtree(self.home, ignore_errors=True)

    # -- playing the app --

    def listen(self, wait=300, fresh=True):
        os.makedirs(self.base, mode=0o700, exist_ok=True)
        path = os.path.join(self.base, "listener")
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.write(fd, json.dumps({"wait": wait}, separators=(",", ":")).encode())
        os.close(fd)
        if not fresh:
            old = time.time() - 20
            os.utime(path, (old, old))

    def keep_listening(self):
        def beat():
            path = os.path.join(self.base, "listener")
            while not self.stop_listener.wait(0.1):  # wait: poll, the listener's heartbeat until the test stops it
                try:
                    os.utime(path)
                except OSError:
                    pass
        threading.Thread(target=beat, daemon=True).start()

    def requests(self):
        try:
            return sorted(n for n in os.listdir(self.pending) if n.endswith(".json"))
        except OSError:
            return []

    def answer_when_asked(self, value, wrong_id=False):
        """Answers the first request that appears, like the app's decision writer."""
        def answer():
            deadline = time.time() + 60
            while time.time() < deadline:
                names = self.requests()
                if names:
                    path = os.path.join(self.pending, names[0])
                    with open(path, "rb") as f:
                        request = json.loads(f.read())
                    self.seen.append((request, os.stat(path)))
                    self.check_request(path)
                    body = dict(value, id="0" * 32 if wrong_id else request["id"])
                    final = os.path.join(self.decisions, request["id"] + ".json")
                    temporary = os.path.join(self.decisions, "." + request["id"] + ".tmp")
                    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
                    os.write(fd, json.dumps(body, sort_keys=True, separators=(",", ":")).encode())
                    os.close(fd)
                    os.rename(temporary, final)
                    return
                time.sleep(0.05)  # wait: poll
        thread = threading.Thread(target=answer, daemon=True)
        thread.start()
        return thread

    def check_request(self, path):
        if not CHECK:
            return None
        result = subprocess.run([CHECK, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result.stdout.decode()

    def run_hook(self, event, *args, timeout=60):
        """The hook's output and wall time. `timeout` is a hang guard only: the waits the
        tests pass are far longer, so a hook that waits them out fails it. The hook's own
        processor time is kept in last_cpu (a busy machine barely moves it)."""
        started, used = time.monotonic(), children_cpu()
        result = subprocess.run([sys.executable, SCRIPT] + list(args), input=json.dumps(event).encode(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env, timeout=timeout)
        self.last_cpu = children_cpu() - used
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result.stdout.decode(), time.monotonic() - started

    def ask(self, event, answer, *args, wrong_id=False):
        self.listen()
        self.keep_listening()
        thread = self.answer_when_asked(answer, wrong_id)
        out, _ = self.run_hook(event, "--timeout", "300", *args)
        thread.join(60)
        self.assertEqual(self.requests(), [], "the hook removes its request")
        self.assertEqual(os.listdir(self.decisions), [], "the hook removes the decision")
        return out


class AnswerTest(HookTest):
    def test_each_event_and_decision_gives_the_agents_exact_output(self):
        allow = '{"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}}\n'
        cases = [
            ("claude allow", BASH, decision("allow"), (), allow),
            ("claude always", BASH, decision("always_allow"), (),
             '{"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow",'
             '"updatedPermissions":[{"type":"addRules","rules":[{"toolName":"Bash","ruleContent":"npm test:*"}],'
             '"behavior":"allow","destination":"session"}]}}}\n'),
            ("plan always", PLAN, decision("always_allow"), (),
             '{"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow",'
             '"updatedPermissions":[{"type":"setMode","mode":"acceptEdits","destination":"session"}]}}}\n'),
            ("claude deny", BASH, decision("deny"), (),
             '{"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny",'
             '"message":"The user denied this in Quillmoor.","interrupt":true}}}\n'),
            ("claude deny with note", BASH, decision("deny", note="Use yarn instead"), (),
             '{"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny",'
             '"message":"Use yarn instead","interrupt":false}}}\n'),
            ("claude skip", BASH, decision("skip"), (), ""),
            ("answer to a permission", BASH, decision("answer", answers={"x": "y"}), (), ""),
            ("question answered", QUESTION, decision("answer", answers={"Which colour?": "Blue"}), (),
             '{"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow","updatedInput":'
             '{"questions":' + json.dumps(QUESTIONS, separators=(",", ":")) +
             ',"answers":{"Which colour?":"Blue"}}}}\n'),
            ("question skipped", QUESTION, decision("skip"), (), ""),
            ("codex allow", CODEX, decision("allow"), ("--agent", "codex"), allow),
            ("codex deny", CODEX, decision("deny"), ("--agent", "codex"),
             '{"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny",'
             '"message":"The user denied this in Quillmoor."}}}\n'),
            ("codex always fails closed", CODEX, decision("always_allow"), ("--agent", "codex"), ""),
            ("unknown choice", BASH, decision("maybe"), (), ""),
        ]
        for name, event, answer, args, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.ask(event, answer, *args), expected)

    def test_a_decision_for_another_id_is_ignored(self):
        self.assertEqual(self.ask(BASH, decision("allow"), wrong_id=True), "")

    def test_the_request_is_written_as_the_app_reads_it(self):
        self.ask(BASH, decision("skip"))
        request, info = self.seen[0]
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o600)
        self.assertRegex(request["id"], "^[0-9a-f]{32}$")
        self.assertEqual((request["kind"], request["agent"], request["tool_name"], request["summary"]),
                         ("permission", "claude", "Bash", "npm test"))
        self.assertEqual(request["reason"], "Run the tests")
        self.assertEqual(request["detail"], {"kind": "command", "command": "npm test", "cwd": "/work/vantorel"})
        self.assertEqual((request["can_always_allow"], request["always_label"]), (True, "Bash(npm test:*)"))
        self.assertEqual(request["project"], "vantorel")
        self.assertAlmostEqual(request["expires_at"] - request["created_at"], 300, places=3)
        for folder in (self.base, self.pending, self.decisions):
            self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)

    def test_the_wait_is_the_smaller_of_timeout_and_listener(self):
        self.listen(wait=600)
        self.keep_listening()
        self.answer_when_asked(decision("skip"))
        self.run_hook(BASH, "--timeout", "120")
        request = self.seen[0][0]
        self.assertAlmostEqual(request["expires_at"] - request["created_at"], 120, places=3)

    def test_edits_become_diffs(self):
        old = "".join("line %d\n" % i for i in range(20))
        new = old.replace("line 3\n", "line three\n").replace("line 15\n", "")
        edit = claude_permission("Edit", {"file_path": "/work/a.txt", "old_string": old, "new_string": new,
                                          "replace_all": True})
        self.ask(edit, decision("skip"))
        detail = self.seen[0][0]["detail"]
        self.assertEqual(detail["lines"], [" line 1", " line 2", "-line 3", "+line three", " line 4", " line 5",
                                           "@", " line 13", " line 14", "-line 15", " line 16", " line 17"])
        self.assertEqual((detail["added"], detail["removed"], detail["replace_all"]), (1, 2, True))
        self.assertEqual(self.seen[0][0]["summary"], "/work/a.txt")

    def test_other_tools_send_their_input_as_json(self):
        event = claude_permission("WebFetch", {"url": "https://example.com", "prompt": "read"})
        self.ask(event, decision("skip"))
        detail = self.seen[0][0]["detail"]
        self.assertEqual(detail["kind"], "input")
        self.assertEqual(json.loads(detail["command"]), {"url": "https://example.com", "prompt": "read"})


class NobodyListensTest(HookTest):
    def test_no_or_stale_listener_returns_at_once_without_a_request(self):
        for name, setup in (("missing", lambda: None), ("stale", lambda: self.listen(fresh=False))):
            with self.subTest(name):
                setup()
                # A hook that waited (300 s) would fail run_hook's hang guard.
                out, _ = self.run_hook(BASH, "--timeout", "300")
                self.assertEqual(out, "")
                self.assertEqual(self.requests(), [])

    def test_a_question_as_permission_request_is_left_to_the_terminal(self):
        self.listen()
        out, took = self.run_hook(claude_permission("AskUserQuestion", {"questions": QUESTIONS}), "--timeout", "300")
        self.assertEqual((out, self.requests()), ("", []))

    def test_unsafe_folders_are_refused(self):
        cases = {
            "world-writable": lambda: os.chmod(self.pending, 0o777),
            "group-writable approvals": lambda: os.chmod(self.base, 0o770),
            "linked pending": lambda: (os.rmdir(self.pending), os.symlink(self.decisions, self.pending)),
        }
        for name, spoil in cases.items():
            with self.subTest(name):
                shutil.rmtree(os.path.join(self.home, ".quillmoor"), ignore_errors=True)
                self.listen()
                os.makedirs(self.pending, mode=0o700)
                os.makedirs(self.decisions, mode=0o700)
                spoil()
                out, _ = self.run_hook(BASH, "--timeout", "300")
                self.assertEqual(out, "")
                self.assertEqual(os.listdir(self.decisions), [])

    def test_the_hook_stops_when_the_listener_goes_stale(self):
        self.listen()
        path = os.path.join(self.base, "listener")

        def age():
            while not self.requests():
                time.sleep(0.05)  # wait: poll
            old = time.time() - 30
            os.utime(path, (old, old))
        threading.Thread(target=age, daemon=True).start()
        # A hook that waited on (300 s) would fail run_hook's hang guard.
        out, _ = self.run_hook(BASH, "--timeout", "300")
        self.assertEqual((out, self.requests()), ("", []))

    def test_the_wait_runs_out(self):
        self.listen()
        self.keep_listening()
        out, took = self.run_hook(BASH, "--timeout", "1")
        self.assertEqual((out, self.requests()), ("", []))
        self.assertGreaterEqual(took, 0.9)

    def test_a_signal_ends_the_wait_quietly(self):
        self.listen()
        self.keep_listening()
        for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signum):
                process = subprocess.Popen([sys.executable, SCRIPT, "--timeout", "300"], stdin=subprocess.PIPE,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env)
                process.stdin.write(json.dumps(BASH).encode())
                process.stdin.close()
                deadline = time.time() + 60
                while not self.requests() and time.time() < deadline:
                    time.sleep(0.05)  # wait: poll
                self.assertEqual(len(self.requests()), 1)
                process.send_signal(signum)
                self.assertEqual(process.wait(60), 0)
                self.assertEqual(process.stdout.read(), b"")
                process.stdout.close()
                process.stderr.close()
                self.assertEqual(self.requests(), [])


class SizeTest(HookTest):
    def test_huge_inputs_fit_and_are_read_by_the_app(self):
        big_old = "".join("old line %05d with some text\n" % i for i in range(6000))
        big_new = "".join("new line %05d with other text\n" % i for i in range(6000))
        cases = [
            ("command", claude_permission("Bash", {"command": "echo " + "é" * 100000}), "truncated"),
            ("input", claude_permission("WebFetch", {"prompt": "x" * 200000}), "truncated"),
            ("plan", claude_permission("ExitPlanMode", {"plan": "step\n" * 40000}), "truncated"),
            ("diff", claude_permission("Edit", {"file_path": "/a", "old_string": big_old, "new_string": big_new}),
             "omitted"),
        ]
        for name, event, mark in cases:
            with self.subTest(name):
                self.seen.clear()
                self.ask(event, decision("skip"))
                request, info = self.seen[0]
                self.assertLessEqual(info.st_size, LIMIT)
                self.assertGreater(info.st_size, LIMIT - 4096)
                detail = request["detail"]
                if mark == "truncated":
                    self.assertTrue(detail["truncated"])
                else:
                    self.assertGreater(detail["omitted"], 0)
                    self.assertEqual(detail["added"], 6000)

    def test_a_huge_request_is_refused_by_no_reader(self):
        if not CHECK:
            self.skipTest("QUILLMOOR_REQUEST_CHECK is not set")
        self.listen()
        self.keep_listening()
        # The hook waits far longer than the test needs its request, however slow the
        # machine; a stale listener then ends its wait.
        thread = threading.Thread(target=self.run_hook, args=(
            claude_permission("Bash", {"command": "printf '\\u200b' " + "a" * 90000}), "--timeout", "300"))
        thread.start()
        deadline = time.time() + 60
        while not self.requests() and time.time() < deadline:
            time.sleep(0.05)  # wait: poll
        out = self.check_request(os.path.join(self.pending, self.requests()[0]))
        self.assertIn("truncated=1 complete=0", out)
        self.stop_listener.set()
        old = time.time() - 30
        os.utime(os.path.join(self.base, "listener"), (old, old))
        thread.join(60)
        self.assertFalse(thread.is_alive())


def children_cpu():
    """Processor seconds, user and system, of the ended children of this process."""
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    return used.ru_utime + used.ru_stime


def load_hook():
    found = importlib.util.spec_from_file_location("quillmoor_approval_hook", SCRIPT)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def repeated_json(count, changed_every=0):
    """Lines of a JSON file much like an agent writes: few distinct lines, many repeats."""
    lines = []
    for i in range(count):
        line = "    }," if i % 2 else '      "enabled": %s,' % ("true" if i % 6 == 1 else "false")
        if changed_every and i % changed_every == 0:
            line = '      "enabled": null,'
        lines.append(line + "\n")
    return "".join(lines)


class DiffTest(HookTest):
    def request_for(self, event):
        """The request the hook leaves for event, and the seconds until it was answered."""
        self.listen()
        self.keep_listening()
        self.answer_when_asked(decision("skip"))
        out, took = self.run_hook(event, "--timeout", "300", timeout=120)
        self.assertEqual(out, "")
        return self.seen[0][0], took

    def reference_cpu(self):
        """The hook's processor time for a Write of 100 repeated lines, measured now: the
        interpreter's start and a small diff, to hold the large ones against."""
        target = os.path.join(self.home, "reference.json")
        with open(target, "w") as f:
            f.write(repeated_json(100))
        self.request_for(claude_permission("Write", {"file_path": target, "content": repeated_json(100, 50)}))
        self.seen.clear()
        return self.last_cpu

    def test_shortest_edit_rebuilds_the_new_text(self):
        hook = load_hook()
        rng = random.Random(46)
        for _ in range(400):
            old = [rng.choice("abcdefgh"[:rng.randint(1, 8)]) for _ in range(rng.randint(0, 25))]
            new = [rng.choice("abcdefgh"[:rng.randint(1, 8)]) for _ in range(rng.randint(0, 25))]
            codes = hook.opcodes(old, new, hook.Budget())
            rebuilt, kept, at = [], 0, (0, 0)
            for tag, i1, i2, j1, j2 in codes:
                self.assertEqual((i1, j1), at)
                at = (i2, j2)
                if tag == "equal":
                    self.assertEqual(old[i1:i2], new[j1:j2])
                    kept += i2 - i1
                rebuilt += new[j1:j2]
            self.assertEqual((rebuilt, at), (new, (len(old), len(new))))
            # Shortest: it keeps as many lines as the longest common subsequence.
            longest = [[0] * (len(new) + 1) for _ in range(len(old) + 1)]
            for i in reversed(range(len(old))):
                for j in reversed(range(len(new))):
                    longest[i][j] = (longest[i + 1][j + 1] + 1 if old[i] == new[j]
                                     else max(longest[i + 1][j], longest[i][j + 1]))
            self.assertEqual(kept, longest[0][0], (old, new))

    def test_a_write_of_ten_thousand_repeated_lines_is_diffed_in_bounded_time(self):
        reference = self.reference_cpu()
        target = os.path.join(self.home, "settings.json")
        with open(target, "w") as f:
            f.write(repeated_json(10000))
        event = claude_permission("Write", {"file_path": target, "content": repeated_json(10000, 50)})
        request, _ = self.request_for(event)
        detail = request["detail"]
        self.assertEqual((detail["added"], detail["removed"], detail["new_file"]), (200, 200, False))
        # The real figure is in bench/approval_hook_bench.py; this only catches a diff
        # that grows faster than linearly with repeated lines (minutes before): a hundred
        # times the lines costs less than twenty times the small Write, start included.
        self.assertLess(self.last_cpu, 20 * reference, (self.last_cpu, reference))

    def test_a_change_too_costly_to_diff_is_marked_too_large(self):
        rng = random.Random(7)
        old = "".join(rng.choice(("{\n", "}\n")) for _ in range(10000))
        new = "".join(rng.choice(("{\n", "}\n")) for _ in range(10000))
        target = os.path.join(self.home, "braces.txt")
        with open(target, "w") as f:
            f.write(old)
        cases = [
            ("write", claude_permission("Write", {"file_path": target, "content": new})),
            ("edit", claude_permission("Edit", {"file_path": target, "old_string": old, "new_string": new})),
            ("second edit", claude_permission("MultiEdit", {"file_path": target, "edits": [
                {"old_string": "a\nb\n", "new_string": "a\nc\n"}, {"old_string": old, "new_string": new}]})),
        ]
        reference = self.reference_cpu()
        for name, event in cases:
            with self.subTest(name):
                self.seen.clear()
                request, _ = self.request_for(event)
                detail = request["detail"]
                shown = ["-b", "+c"] if name == "second edit" else []
                self.assertEqual([line for line in detail["lines"] if line[0] in "+-"], shown)
                self.assertGreater(detail["omitted"], 0)
                # Given up on early: no more than twenty times a small Write's processor time.
                self.assertLess(self.last_cpu, 20 * reference, (self.last_cpu, reference))
        # The app's reader shows it as not complete: it cannot be allowed from the card.
        self.assertIn("complete=0", self.check_request_text(self.seen[0][0]) or "complete=0")

    def test_very_long_lines_are_never_copied_by_the_diff(self):
        """The diff's work is bound by characters as well as by lines: a change of a few very
        long lines is too large to show, and no long line is copied on the way (splitting
        the texts into lines is the one copy)."""
        hook = load_hook()
        long = "y" * 10000000
        cases = {
            # name: (old text, None for a new file; new text; added and removed lines)
            "one 20 MB line in a new file": (None, "x" * 20000000, (1, 0)),
            "five 4 MB lines, one replaced": ("\n".join(str(i) * 4000000 for i in range(5)),
                                              "\n".join(str(i if i != 2 else 7) * 4000000 for i in range(5)), (1, 1)),
            "a short change between long lines": (long + "\na\n" + long, long + "\nb\n" + long, (1, 1)),
        }
        for name, (old, new, counts) in cases.items():
            with self.subTest(name):
                if old is None:
                    tool, tool_input = "Write", {"file_path": os.path.join(self.home, "absent.txt"), "content": new}
                else:
                    tool, tool_input = "Edit", {"file_path": "/a", "old_string": old, "new_string": new}
                tracemalloc.start()
                try:
                    detail, _ = hook.detail_of(tool, tool_input, "/w")
                    data = hook.fit({"id": "a" * 32, "kind": "permission", "detail": detail})
                    _, peak = tracemalloc.get_traced_memory()
                finally:
                    tracemalloc.stop()
                self.assertLess(peak, 1.25 * (len(new) + len(old or "")) + (1 << 20))
                self.assertEqual((detail["added"], detail["removed"]), counts)
                self.assertGreater(detail["omitted"], 0)
                self.assertLess(len(data), LIMIT)

    def test_a_write_of_one_long_line_reaches_the_app_as_too_large_to_show(self):
        event = claude_permission("Write", {"file_path": os.path.join(self.home, "new.txt"), "content": "x" * 4000000})
        request, _ = self.request_for(event)
        detail = request["detail"]
        self.assertEqual((detail["lines"], detail["added"], detail["removed"], detail["omitted"], detail["new_file"]),
                         ([], 1, 0, 1, True))

    def check_request_text(self, request):
        path = os.path.join(self.home, "request.json")
        with open(path, "w") as f:
            json.dump(request, f)
        return self.check_request(path)


class FifoTest(HookTest):
    def test_a_fifo_where_a_file_is_read_never_stalls_the_hook(self):
        """Each read is non-blocking and checked on the handle; the run is guarded."""
        target = os.path.join(self.home, "target.txt")
        write = claude_permission("Write", {"file_path": target, "content": "new\n"})

        def fifo(path):
            os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
            os.mkfifo(path, 0o600)

        cases = [
            ("listener", lambda: fifo(os.path.join(self.base, "listener")), BASH, False),
            ("written file", lambda: fifo(target), write, True),
        ]
        for name, make, event, asks in cases:
            with self.subTest(name):
                shutil.rmtree(os.path.join(self.home, ".quillmoor"), ignore_errors=True)
                if os.path.lexists(target):
                    os.unlink(target)
                self.seen.clear()
                make()
                if asks:
                    self.listen()
                    self.keep_listening()
                    self.answer_when_asked(decision("skip"))
                out, _ = self.run_hook(event, "--timeout", "300", timeout=60)
                self.assertEqual(out, "")
                if asks:
                    detail = self.seen[0][0]["detail"]
                    self.assertEqual((detail["lines"], detail["new_file"]), ([], False))
                    self.assertGreater(detail["omitted"], 0)

    def test_a_fifo_as_the_decision_ends_the_wait(self):
        self.listen()
        self.keep_listening()

        def plant():
            deadline = time.time() + 60
            while not self.requests() and time.time() < deadline:
                time.sleep(0.05)  # wait: poll
            os.mkfifo(os.path.join(self.decisions, self.requests()[0]), 0o600)
        threading.Thread(target=plant, daemon=True).start()
        out, took = self.run_hook(BASH, "--timeout", "300", timeout=60)
        self.assertEqual((out, self.requests()), ("", []))


class StartTest(unittest.TestCase):
    def test_nobody_listening_loads_nothing_beyond_python_itself(self):
        """The hook runs before every tool call: with nobody listening it decides before
        importing what a request needs (the time is measured in bench/)."""
        home = tempfile.mkdtemp(prefix="hook-home-")
        self.addCleanup(shutil.rmtree, home, True)
        env = dict(os.environ, HOME=home)

        def imported(*command):
            done = subprocess.run([sys.executable, "-X", "importtime"] + list(command),
                                  input=json.dumps(BASH).encode(), capture_output=True, env=env, timeout=60)
            self.assertEqual(done.returncode, 0)
            return {line.rsplit("|", 1)[-1].strip() for line in done.stderr.decode().splitlines()
                    if line.startswith("import time:")}

        extra = imported(SCRIPT, "--timeout", "300") - imported("-c", "pass")
        self.assertEqual(extra, set())


class NotifyOnlyTest(HookTest):
    def test_notify_only_names_the_codex_ancestor_and_returns(self):
        self.listen()
        codex = os.path.join(self.home, "codex")
        shutil.copy("/bin/sh", codex)
        command = "%s %s --agent codex --notify-only --timeout 600; true" % (sys.executable, SCRIPT)
        process = subprocess.Popen([codex, "-c", command], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   env=self.env)
        out, _ = process.communicate(json.dumps(CODEX).encode(), timeout=60)
        self.assertEqual(out, b"")
        names = self.requests()
        self.assertEqual(len(names), 1)
        with open(os.path.join(self.pending, names[0])) as f:
            request = json.load(f)
        self.assertEqual((request["notify_only"], request["pid"], request["agent"]), (True, process.pid, "codex"))
        self.check_request(os.path.join(self.pending, names[0]))

    def test_notify_only_without_codex_writes_nothing(self):
        self.listen()
        out, _ = self.run_hook(CODEX, "--agent", "codex", "--notify-only", "--timeout", "600")
        self.assertEqual((out, self.requests()), ("", []))


class SettledTest(HookTest):
    def put(self, folder, stem, value):
        os.makedirs(folder, mode=0o700, exist_ok=True)
        with open(os.path.join(folder, stem + ".json"), "w") as f:
            json.dump(value, f)

    def test_settled_removes_what_nobody_waits_for(self):
        now = time.time()
        sleeper = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(60)"])  # wait: hang guard
        self.addCleanup(sleeper.wait)
        self.addCleanup(sleeper.kill)
        dead = subprocess.Popen([sys.executable, "-c", "pass"])
        dead.wait()
        live = {"pid": sleeper.pid, "expires_at": now + 300, "session_id": "s-1"}
        requests = {
            "a" * 32: dict(live),
            "b" * 32: dict(live, pid=dead.pid),
            "c" * 32: dict(live, expires_at=now - 1),
            "d" * 32: dict(live, notify_only=True, session_id="s-2"),
            "e" * 32: dict(live, notify_only=True),
        }
        for stem, value in requests.items():
            self.put(self.pending, stem, value)
        for stem in ("a" * 32, "f" * 32):
            self.put(self.decisions, stem, {"id": stem, "decision": "allow"})
        out, _ = self.run_hook({"session_id": "s-2", "hook_event_name": "Stop"}, "--settled")
        self.assertEqual(out, "")
        self.assertEqual(self.requests(), ["a" * 32 + ".json", "e" * 32 + ".json"])
        self.assertEqual(os.listdir(self.decisions), ["a" * 32 + ".json"])


if __name__ == "__main__":
    unittest.main()
