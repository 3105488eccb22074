"""Tests of the bundled status-line helper, run as Claude Code runs it: a shell runs the
installed command line with the status JSON on standard input, in a temporary home.

The usage file it writes is read back by the bundled collector's own reader.
"""

import importlib.util
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from datetime import datetime, timezone

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "..", "resources", "Resources")
SCRIPT = os.path.join(RESOURCES, "quillmoor_statusline.py")
sys.path.insert(0, os.path.join(HERE, "..", "..", "resources", "collector"))
import assemble  # noqa: E402  (the collector's parts, joined as the build joins them)

COLLECTOR = assemble.script_path()
COMMAND = shutil.which("python3") or sys.executable


def load(path, name):
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def status(five_hour=None, seven_day=None, **extra):
    limits = {}
    if five_hour is not None:
        limits["five_hour"] = five_hour
    if seven_day is not None:
        limits["seven_day"] = seven_day
    value = {"session_id": "s-1", "model": {"id": "claude-opus-4-1", "display_name": "Opus"},
             "workspace": {"current_dir": "/work/vantorel"}, "rate_limits": limits}
    value.update(extra)
    return value


class HelperTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="statusline-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.folder = os.path.join(self.home, ".quillmoor")
        self.bin = os.path.join(self.folder, "bin")
        os.makedirs(self.bin, mode=0o700)
        self.installed = os.path.join(self.bin, "quillmoor_statusline.py")
        shutil.copyfile(SCRIPT, self.installed)
        os.chmod(self.installed, 0o700)
        self.usage = os.path.join(self.folder, "usage")
        self.env = dict(os.environ, HOME=self.home)

    def run_helper(self, payload, previous=None, timeout=60):
        """The command line the app installs, run through a shell like Claude Code runs it."""
        line = COMMAND + " ~/.quillmoor/bin/quillmoor_statusline.py"
        if previous:
            line += " -- " + previous
        data = payload if isinstance(payload, bytes) else json.dumps(payload).encode()
        return subprocess.run(["sh", "-c", line], input=data, capture_output=True, env=self.env, timeout=timeout)

    def saved(self):
        with open(self.usage) as f:
            return json.load(f)

    def collector_limits(self):
        saved = os.environ.get("HOME")
        os.environ["HOME"] = self.home
        try:
            return load(COLLECTOR, "quillmoor_collector").claude_limits()
        finally:
            os.environ["HOME"] = saved

    def write_run(self, **record):
        with open(os.path.join(self.folder, "run.json"), "w") as f:
            json.dump(record, f)


class Usage(HelperTest):
    def test_epoch_and_iso_reset_times_give_a_file_the_collector_reads(self):
        before = time.time()
        result = self.run_helper(status({"used_percentage": 82, "resets_at": "2026-12-14T18:00:00.123456789Z"},
                                        {"used_percentage": 46.5, "resets_at": 1797517800}))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(stat.S_IMODE(os.stat(self.usage).st_mode), 0o600)
        limits = self.collector_limits()
        self.assertEqual(limits["five_hour"]["used_percent"], 82.0)
        self.assertAlmostEqual(limits["five_hour"]["resets_at"],
                               datetime(2026, 12, 14, 18, tzinfo=timezone.utc).timestamp() + 0.123456, places=5)
        self.assertEqual(limits["weekly"], {"used_percent": 46.5, "resets_at": 1797517800})
        self.assertEqual(limits["source"], "status line")
        # Observed during the run (whole seconds may be kept: the start's second counts).
        self.assertLessEqual(int(before), limits["observed_at"])
        self.assertLessEqual(limits["observed_at"], time.time())
        self.assertEqual(os.listdir(self.folder).count("usage"), 1)
        self.assertFalse([name for name in os.listdir(self.folder) if ".tmp-" in name])

    def test_without_rate_limits_the_file_is_left_untouched(self):
        cases = [
            ("no member", {"session_id": "s-1"}),
            ("not an object", {"rate_limits": [1, 2]}),
            ("no usable window", status({"used_percentage": "lots"}, {"resets_at": 1797517800})),
            ("not JSON", b"{\"rate_limits\": "),
            ("not an object at all", b"[]"),
            ("not a number", status({"used_percentage": float("nan")})),
        ]
        for name, payload in cases:
            with self.subTest(name):
                result = self.run_helper(payload)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertFalse(os.path.exists(self.usage))
        with open(self.usage, "w") as f:
            f.write("{\"claude\": {\"five_hour\": {\"used_percent\": 12}}}")
        self.run_helper({"session_id": "s-1"})
        with open(self.usage) as f:
            self.assertEqual(f.read(), "{\"claude\": {\"five_hour\": {\"used_percent\": 12}}}")

    def test_other_members_are_kept_and_a_window_missing_from_the_input_goes(self):
        with open(self.usage, "w") as f:
            json.dump({"codex": {"note": 1}, "claude": {"plan": "max", "weekly": {"used_percent": 3},
                                                      "five_hour": {"used_percent": 1}}}, f)
        self.run_helper(status({"used_percentage": 20}))
        saved = self.saved()
        self.assertEqual(saved["codex"], {"note": 1})
        self.assertEqual(saved["claude"]["plan"], "max")
        self.assertEqual(saved["claude"]["five_hour"], {"used_percent": 20})
        self.assertNotIn("weekly", saved["claude"])
        self.assertEqual(self.collector_limits()["plan"], "max")

    def test_an_unchanged_reading_is_saved_again_only_after_a_minute(self):
        payload = status({"used_percentage": 20, "resets_at": 1797517800})
        self.run_helper(payload)
        first = self.saved()["claude"]["observed_at"]
        self.run_helper(payload)
        self.assertEqual(self.saved()["claude"]["observed_at"], first)
        # A changed value is saved at once.
        self.run_helper(status({"used_percentage": 21, "resets_at": 1797517800}))
        self.assertEqual(self.saved()["claude"]["five_hour"]["used_percent"], 21)
        # The same value a minute later is saved again.
        document = self.saved()
        document["claude"]["observed_at"] -= 61
        with open(self.usage, "w") as f:
            json.dump(document, f)
        self.run_helper(status({"used_percentage": 21, "resets_at": 1797517800}))
        self.assertGreater(self.saved()["claude"]["observed_at"], document["claude"]["observed_at"] + 60)

    def test_an_old_leftover_of_an_interrupted_write_is_swept(self):
        old = os.path.join(self.folder, "usage.tmp-abc123")
        fresh = os.path.join(self.folder, "usage.tmp-def456")
        for path in (old, fresh):
            with open(path, "w") as f:
                f.write("{")
        os.utime(old, (time.time() - 120, time.time() - 120))
        self.run_helper(status({"used_percentage": 5}))
        self.assertFalse(os.path.exists(old))
        self.assertTrue(os.path.exists(fresh))

    def test_a_home_without_the_quillmoor_folder_gets_an_owner_only_one(self):
        shutil.rmtree(self.folder)
        script = os.path.join(self.home, "helper.py")
        shutil.copyfile(SCRIPT, script)
        result = subprocess.run([COMMAND, script], input=json.dumps(status({"used_percentage": 5})).encode(),
                                capture_output=True, env=self.env, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(self.folder).st_mode), 0o700)
        self.assertEqual(self.saved()["claude"]["five_hour"], {"used_percent": 5})


class PreviousCommand(HelperTest):
    def test_the_previous_command_gets_the_input_and_passes_output_and_status_through(self):
        result = self.run_helper(status({"used_percentage": 5}), "sh -c 'printf x'")
        self.assertEqual((result.stdout, result.returncode), (b"x", 0))
        result = self.run_helper(status({"used_percentage": 5}), "sh -c 'cat; exit 3'")
        self.assertEqual(result.returncode, 3)
        self.assertEqual(json.loads(result.stdout)["rate_limits"]["five_hour"]["used_percentage"], 5)
        self.assertEqual(self.saved()["claude"]["five_hour"]["used_percent"], 5)

    def test_a_plain_previous_command_runs_bare(self):
        script = os.path.join(self.home, ".claude", "statusline.sh")
        os.makedirs(os.path.dirname(script))
        with open(script, "w") as f:
            f.write("#!/bin/sh\nprintf 'mine'\n")
        os.chmod(script, 0o755)
        result = self.run_helper({"session_id": "s-1"}, "~/.claude/statusline.sh")
        self.assertEqual((result.stdout, result.returncode), (b"mine", 0))

    def test_a_missing_previous_command_says_so_on_standard_error(self):
        result = self.run_helper({"session_id": "s-1"}, "/nonexistent/statusline")
        self.assertEqual(result.returncode, 127)
        self.assertIn(b"/nonexistent/statusline", result.stderr)

    def test_ending_the_helper_ends_the_previous_command(self):
        # The command runs until a signal ends it: only the helper's ending can end it.
        marker = os.path.join(self.home, "child.pid")
        helper = subprocess.Popen(
            [COMMAND, self.installed, "--", sys.executable, "-c",
             "import os, signal; open(%r, 'w').write(str(os.getpid())); signal.pause()" % marker],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=self.env)
        helper.stdin.write(b"{}")
        helper.stdin.close()
        deadline = time.monotonic() + 60
        def written():
            try:
                with open(marker) as f:
                    return f.read()
            except OSError:
                return ""
        while not written() and time.monotonic() < deadline:
            time.sleep(0.05)  # wait: poll
        child = int(written())
        helper.send_signal(signal.SIGTERM)
        self.assertEqual(helper.wait(timeout=60), 128 + signal.SIGTERM)
        helper.stdout.close()
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                os.kill(child, 0)
            except ProcessLookupError:
                break
            time.sleep(0.05)  # wait: poll
        else:
            os.kill(child, signal.SIGKILL)
            self.fail("the previous command outlived the helper")


class OpenHint(HelperTest):
    def test_the_hint_follows_how_the_last_run_ended(self):
        now = time.time()
        boot = load(SCRIPT, "quillmoor_statusline").boot_time()
        gone = 2 ** 22 + 12345  # above the usual pid range
        cases = [
            ("quit", dict(pid=gone, boot=boot, heartbeat=now - 600, exit="quit", hint=True), False),
            ("system restart", dict(pid=gone, boot=boot, heartbeat=now - 600, exit="system", hint=True), True),
            ("crash", dict(pid=gone, boot=boot, heartbeat=now - 600, hint=True), True),
            ("crash on another boot", dict(pid=os.getpid(), boot=boot - 3600, heartbeat=now - 10, hint=True),
             True),
            ("running", dict(pid=os.getpid(), boot=boot, heartbeat=now - 10, hint=True), False),
            ("running but silent", dict(pid=os.getpid(), boot=boot, heartbeat=now - 200, hint=True), True),
            ("off", dict(pid=gone, boot=boot, heartbeat=now - 600, hint=False), False),
            ("quit after a restart", dict(pid=gone, boot=boot - 3600, heartbeat=now - 600, exit="quit", hint=True),
             False),
        ]
        for name, record, shown in cases:
            with self.subTest(name):
                self.write_run(startedAt=now - 900, osVersion="6.1.0", **record)
                result = self.run_helper({"session_id": "s-1"}, "sh -c 'printf x'")
                expected = ("Quillmoor isn\u2019t open\n" if shown else "").encode() + b"x"
                self.assertEqual(result.stdout, expected)
                self.assertEqual(result.returncode, 0)

    def test_no_run_record_means_no_hint(self):
        result = self.run_helper({"session_id": "s-1"})
        self.assertEqual(result.stdout, b"")


class Fifo(HelperTest):
    def test_a_fifo_where_a_file_is_read_never_stalls_the_status_line(self):
        reading = status({"used_percentage": 12, "resets_at": 1797517800})
        for name in ("usage", "run.json"):
            with self.subTest(name):
                path = os.path.join(self.folder, name)
                for leftover in ("usage", "run.json"):
                    if os.path.lexists(os.path.join(self.folder, leftover)):
                        os.unlink(os.path.join(self.folder, leftover))
                os.mkfifo(path, 0o600)
                result = self.run_helper(reading, "sh -c 'printf x'", timeout=60)
                self.assertEqual((result.returncode, result.stdout), (0, b"x"), result.stderr)
                # The reading is saved all the same, over a FIFO in its place too.
                self.assertEqual(self.saved()["claude"]["five_hour"]["used_percent"], 12)


if __name__ == "__main__":
    unittest.main()
