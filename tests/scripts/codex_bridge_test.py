"""Tests of the bundled Codex bridge, run the way the app runs it over ssh
(python3 -u -c with the script in Base64), against the fake `codex app-server`."""

import base64
import json
import os
import queue
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "resources", "Resources", "quillmoor_codex_bridge.py")
FAKE = os.path.join(HERE, "fake_codex.py")
THREAD = "0198c3f2-5b7e-7a10-9c41-3f2d8e6b1a55"
# How long a wait for an event may take before the test calls it hung; on a loaded
# machine the events come late, but they come.
HANG_GUARD = 60


def remote_command():
    with open(SCRIPT, "rb") as f:
        encoded = base64.b64encode(f.read()).decode()
    return 'import base64; exec(base64.b64decode("%s"))' % encoded


def install_fake(folder):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "codex")
    with open(FAKE) as f:
        body = f.read().split("\n", 1)[1]
    with open(path, "w") as f:
        f.write("#!%s\n%s" % (sys.executable, body))
    os.chmod(path, stat.S_IRWXU)
    return path


class BridgeTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="codex-bridge-")
        self.home = os.path.join(self.dir, "home")
        self.bin = os.path.join(self.dir, "bin")
        self.empty = os.path.join(self.dir, "empty")
        os.makedirs(self.home)
        os.makedirs(self.empty)
        self.log = os.path.join(self.dir, "log")
        self.env = {"HOME": self.home, "PATH": self.bin + os.pathsep + self.empty, "FAKE_CODEX_LOG": self.log}
        self.bridge = None

    def tearDown(self):
        if self.bridge and self.bridge.poll() is None:
            self.bridge.kill()
            self.bridge.wait()
        for entry in self.logged():
            if entry.get("event") == "started":
                try:
                    os.kill(entry["pid"], 9)
                except OSError:
                    pass
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, **extra):
        env = dict(self.env, **extra)
        self.bridge = subprocess.Popen([sys.executable, "-u", "-c", remote_command()], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.lines = queue.Queue()

        def read():
            for line in self.bridge.stdout:
                self.lines.put(line)
            self.lines.put(None)

        threading.Thread(target=read, daemon=True).start()

    def send(self, message):
        self.bridge.stdin.write((json.dumps(message) + "\n").encode())
        self.bridge.stdin.flush()

    def request(self, id, method, params=None):
        self.send({"jsonrpc": "2.0", "id": id, "method": method, "params": params or {}})
        while True:
            line = self.lines.get(timeout=HANG_GUARD)
            self.assertIsNotNone(line, "the bridge ended")
            message = json.loads(line)
            if message.get("id") == id and "method" not in message:
                return message
            self.seen.append(message)

    def logged(self):
        try:
            with open(self.log) as f:
                return [json.loads(line) for line in f]
        except OSError:
            return []

    def wait_for_event(self, event, timeout=HANG_GUARD):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for entry in self.logged():
                if entry.get("event") == event:
                    return entry
            time.sleep(0.05)  # wait: poll
        self.fail("no %r in %r" % (event, self.logged()))

    seen = []

    def test_requests_and_answers_are_relayed_line_by_line(self):
        install_fake(self.bin)
        self.start()
        self.seen = []
        self.assertEqual(self.request(1, "initialize", {"clientInfo": {"name": "quillmoor"}})["result"],
                         {"userAgent": "fake-codex/0.0"})
        answer = self.request(2, "thread/read", {"threadId": THREAD, "includeTurns": False})
        self.assertEqual(answer["result"]["thread"]["status"], {"type": "idle"})
        received = [entry for entry in self.logged() if "method" in entry]
        self.assertEqual([entry["method"] for entry in received], ["initialize", "thread/read"])
        self.assertEqual(received[1]["params"], {"threadId": THREAD, "includeTurns": False})

    def test_the_servers_own_requests_are_refused_and_never_relayed(self):
        install_fake(self.bin)
        self.start(FAKE_CODEX_ASK="1")
        self.seen = []
        self.request(1, "thread/read", {"threadId": THREAD})
        # The refusal reaches the server on its own way; wait for it to be read there.
        deadline = time.monotonic() + HANG_GUARD
        refusals = []
        while not refusals and time.monotonic() < deadline:
            time.sleep(0.05)  # wait: poll
            refusals = [entry for entry in self.logged() if entry.get("id") == 900]
        self.assertEqual(len(refusals), 1)
        self.assertIn("error", refusals[0])
        self.assertNotIn("result", refusals[0])
        self.assertEqual([m.get("method") for m in self.seen], ["thread/status/changed"])

    def test_without_codex_it_ends_and_says_why(self):
        self.start()
        self.bridge.stdin.close()
        self.assertNotEqual(self.bridge.wait(timeout=HANG_GUARD), 0)
        self.assertIn(b"codex was not found", self.bridge.stderr.read())

    def test_codex_in_the_users_local_bin_is_found(self):
        install_fake(os.path.join(self.home, ".local", "bin"))
        self.start()
        self.seen = []
        self.assertIn("result", self.request(1, "initialize"))

    def test_closed_input_ends_the_bridge_and_the_server(self):
        install_fake(self.bin)
        self.start()
        self.seen = []
        self.request(1, "initialize")
        self.bridge.stdin.close()
        self.assertEqual(self.bridge.wait(timeout=HANG_GUARD), 0)
        self.wait_for_event("terminated")

    def test_a_started_turn_keeps_the_server_until_it_completes(self):
        install_fake(self.bin)
        # The turn runs until the test ends it, however long the bridge takes.
        turn_ends = os.path.join(self.dir, "turn-ends")
        self.start(FAKE_CODEX_TURN_UNTIL=turn_ends)
        self.seen = []
        self.assertIn("result", self.request(1, "turn/start", {"threadId": THREAD, "input": []}))
        self.bridge.stdin.close()
        # The bridge lets go of ssh while the turn runs: it exits and its output ends.
        self.assertEqual(self.bridge.wait(timeout=HANG_GUARD), 0)
        while self.lines.get(timeout=HANG_GUARD) is not None:
            pass
        let_go = time.time()
        self.assertNotIn("turn completed", [entry.get("event") for entry in self.logged()])
        open(turn_ends, "w").close()
        completed = self.wait_for_event("turn completed")
        self.assertLess(let_go, completed["at"])
        terminated = self.wait_for_event("terminated")
        self.assertGreaterEqual(terminated["at"], completed["at"])

    def test_a_refused_turn_keeps_nothing_alive(self):
        install_fake(self.bin)
        self.start(FAKE_CODEX_ERROR="turn/steer")
        self.seen = []
        self.assertIn("error", self.request(1, "turn/steer", {"threadId": THREAD}))
        self.bridge.stdin.close()
        self.assertEqual(self.bridge.wait(timeout=HANG_GUARD), 0)
        self.wait_for_event("terminated")

    def test_the_script_fits_the_apps_limit(self):
        self.assertLessEqual(os.path.getsize(SCRIPT), 32768)


if __name__ == "__main__":
    unittest.main()
