"""Tests of the bundled approvals helper, run the way the app runs it (python -c, the
mode last, JSON on standard input) against agent folders in a temporary home."""

import hashlib
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "resources", "Resources", "quillmoor_approvals_remote.py")
HOOK_NAME = "quillmoor-approval-hook.py"


def sha(data):
    return hashlib.sha256(data).hexdigest()


class HelperTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="approvals-home-")
        self.env = {k: v for k, v in os.environ.items() if k not in ("CLAUDE_CONFIG_DIR", "CODEX_HOME")}
        self.env["HOME"] = self.home
        with open(SCRIPT, "rb") as f:
            self.script = f.read().decode("utf-8")
        self.settings = os.path.join(self.home, ".claude", "settings.json")
        self.codex = os.path.join(self.home, ".codex", "hooks.json")
        self.hook = os.path.join(self.home, ".quillmoor", "bin", HOOK_NAME)

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def run_helper(self, mode, request=None, raw=None):
        data = raw if raw is not None else (json.dumps(request).encode() if request is not None else b"")
        done = subprocess.run([sys.executable, "-c", self.script, mode], input=data, env=self.env,
                              capture_output=True, timeout=60)
        self.assertNotIn(b"Traceback", done.stderr)
        self.assertNotEqual(done.returncode, 255)
        if done.returncode != 0:
            self.assertEqual(done.stderr.count(b"\n"), 1, done.stderr)
        return done

    def ok(self, mode, request=None):
        done = self.run_helper(mode, request)
        self.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout)

    def write(self, path, data, mode=0o644):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()


class InspectTest(HelperTest):
    def test_without_files(self):
        answer = self.ok("inspect")
        self.assertEqual(answer["path"], self.settings)
        self.assertIsNone(answer["settings"])
        self.assertIsNone(answer["sha256"])
        self.assertRegex(answer["python"], r"^3\.\d+")
        self.assertEqual(answer["hook"], {"path": self.hook, "state": "missing"})
        self.assertFalse(os.path.exists(os.path.join(self.home, ".quillmoor")))

    def test_with_files(self):
        settings = '{"model": "é"}\n'.encode()
        self.write(self.settings, settings)
        self.write(self.hook, b"print(1)\n", 0o700)
        answer = self.ok("inspect")
        self.assertEqual(answer["settings"], settings.decode())
        self.assertEqual(answer["sha256"], sha(settings))
        self.assertEqual(answer["hook"]["state"], "readable")
        self.assertEqual(answer["hook"]["text"], "print(1)\n")
        self.assertEqual(answer["hook"]["sha256"], sha(b"print(1)\n"))
        self.assertEqual(self.ok("inspect-hook")["hook"], answer["hook"])

    def test_config_dir_is_first_of_list_and_codex_home(self):
        first = os.path.join(self.home, "first")
        self.env["CLAUDE_CONFIG_DIR"] = first + "," + os.path.join(self.home, "second")
        self.env["CODEX_HOME"] = os.path.join(self.home, "cx")
        self.assertEqual(self.ok("inspect")["path"], os.path.join(first, "settings.json"))
        answer = self.ok("inspect-codex")
        self.assertEqual(answer["path"], os.path.join(self.home, "cx", "hooks.json"))
        self.assertNotIn("python", answer)

    def test_refuses_settings_not_utf8_or_too_large(self):
        for data in (b"{\"a\": \"\xff\"}", b" " * (1024 * 1024 + 1)):
            self.write(self.settings, data)
            done = self.run_helper("inspect")
            self.assertEqual(done.returncode, 3)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to give the file away")
    def test_hook_of_another_user_is_blocked(self):
        self.write(self.hook, b"x", 0o700)
        os.chown(self.hook, 65534, 65534)
        hook = self.ok("inspect-hook")["hook"]
        self.assertEqual(hook["state"], "blocked")
        self.assertIn("another user", hook["reason"])
        done = self.run_helper("apply-hook", {"hook": "new", "expected_hook_sha256": sha(b"x")})
        self.assertEqual(done.returncode, 3)
        self.assertEqual(self.read(self.hook), b"x")

    def test_blocked_hooks(self):
        elsewhere = os.path.join(self.home, "elsewhere.py")
        self.write(elsewhere, b"x")
        cases = {
            "link": lambda: os.symlink(elsewhere, self.hook),
            "not a regular": lambda: os.mkdir(self.hook),
            "larger": lambda: self.write(self.hook, b"#" * 262145),
            "not UTF-8": lambda: self.write(self.hook, b"\xff\xfe"),
        }
        for words, make in cases.items():
            with self.subTest(words):
                shutil.rmtree(os.path.join(self.home, ".quillmoor"), ignore_errors=True)
                os.makedirs(os.path.dirname(self.hook))
                make()
                hook = self.ok("inspect-hook")["hook"]
                self.assertEqual(hook["state"], "blocked")
                self.assertIn(words, hook["reason"])
                self.assertNotIn("text", hook)


class ApplyTest(HelperTest):
    def test_wrong_digest_is_refused_and_nothing_changes(self):
        self.write(self.settings, b"{}")
        self.write(self.hook, b"old", 0o700)
        for request in (
            {"settings": '{"a": 1}', "expected_sha256": sha(b"other")},
            {"settings": '{"a": 1}', "expected_sha256": None},
            {"settings": '{"a": 1}', "expected_sha256": sha(b"{}"), "hook": "new", "expected_hook_sha256": sha(b"x")},
            {"settings": '{"a": 1}', "expected_sha256": sha(b"{}"), "hook": "new", "expected_hook_sha256": None},
        ):
            done = self.run_helper("apply", request)
            self.assertEqual(done.returncode, 6, done.stderr)  # changed since review: nothing written
            self.assertEqual(self.read(self.settings), b"{}")
            self.assertEqual(self.read(self.hook), b"old")
        self.assertEqual(os.listdir(os.path.dirname(self.settings)), ["settings.json"])

    def test_right_digest_backs_up_and_writes_exactly(self):
        old = b'{\n  "theme": "dark"\n}\n'
        new = '{\n  "theme": "dark",\n  "hooks": {"PreToolUse": []}\n}\n'
        self.write(self.settings, old, 0o640)
        answer = self.ok("apply", {"settings": new, "expected_sha256": sha(old),
                                   "hook": "# hook\n", "expected_hook_sha256": None})
        self.assertEqual(self.read(self.settings), new.encode())
        self.assertEqual(stat.S_IMODE(os.stat(self.settings).st_mode), 0o640)
        self.assertRegex(answer["backup"], r"settings\.json\.quillmoor-backup-\d{8}T\d{6}Z$")
        self.assertEqual(self.read(answer["backup"]), old)
        self.assertEqual(stat.S_IMODE(os.stat(answer["backup"]).st_mode), 0o600)
        self.assertIsNone(answer["hook_backup"])
        self.assertEqual(answer["hook_outcome"], "installed")
        self.assertEqual(self.read(self.hook), b"# hook\n")
        self.assertEqual(stat.S_IMODE(os.stat(self.hook).st_mode), 0o700)
        for folder in ("", "bin", "approvals", "approvals/pending", "approvals/decisions"):
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.home, ".quillmoor", folder)).st_mode), 0o700)

        # A second apply on the same second gets its own backup name, and the old hook
        # is backed up beside it.
        again = self.ok("apply", {"settings": "{}", "expected_sha256": sha(new.encode()),
                                  "hook": "# hook 2\n", "expected_hook_sha256": sha(b"# hook\n")})
        self.assertNotEqual(again["backup"], answer["backup"])
        self.assertEqual(self.read(again["backup"]), new.encode())
        self.assertEqual(self.read(again["hook_backup"]), b"# hook\n")
        self.assertEqual(os.path.dirname(again["hook_backup"]), os.path.dirname(self.hook))

    def test_an_install_that_finds_its_hook_in_place_still_makes_the_folders(self):
        # The app listens, and the hook leaves its requests, only in these folders: a hook
        # already there (copied by hand, or left after the folders went) must not turn the
        # install into one that reports success while nothing can arrive.
        quillmoor = os.path.join(self.home, ".quillmoor")
        folders = ("", "bin", "approvals", "approvals/pending", "approvals/decisions")
        cases = (
            ("no approvals folder", lambda: None),
            ("no pending or decisions folder", lambda: os.mkdir(os.path.join(quillmoor, "approvals"), 0o700)),
            ("an approvals folder others may write",
             lambda: (os.mkdir(os.path.join(quillmoor, "approvals")),
                      os.chmod(os.path.join(quillmoor, "approvals"), 0o777))),
        )
        for name, prepare in cases:
            with self.subTest(name):
                for path in (quillmoor, os.path.dirname(self.settings), os.path.dirname(self.codex)):
                    shutil.rmtree(path, ignore_errors=True)
                self.write(self.hook, b"# hook\n", 0o644)
                prepare()
                for mode in ("apply", "apply-codex"):
                    answer = self.ok(mode, {"settings": "{}", "expected_sha256": None,
                                            "hook": "# hook\n", "expected_hook_sha256": sha(b"# hook\n")})
                    self.assertEqual(answer["hook_outcome"], "unchanged")
                    self.assertEqual(self.read(self.hook), b"# hook\n")
                    self.assertEqual(stat.S_IMODE(os.stat(self.hook).st_mode), 0o700)
                    for folder in folders:
                        path = os.path.join(quillmoor, folder)
                        self.assertTrue(stat.S_ISDIR(os.lstat(path).st_mode), (mode, path))
                        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o700, (mode, path))
                    shutil.rmtree(os.path.join(quillmoor, "approvals"))

    def test_absent_hook_key_leaves_script_alone(self):
        self.write(self.hook, b"mine", 0o755)
        answer = self.ok("apply", {"settings": "{}", "expected_sha256": None})
        self.assertEqual(answer["hook_outcome"], "kept")
        self.assertEqual(self.read(self.hook), b"mine")
        self.assertEqual(stat.S_IMODE(os.stat(self.hook).st_mode), 0o755)
        self.assertEqual(self.read(self.settings), b"{}")
        self.assertEqual(stat.S_IMODE(os.stat(self.settings).st_mode), 0o600)

    def test_null_digest_and_empty_settings_write_nothing(self):
        answer = self.ok("apply-codex", {"settings": "", "expected_sha256": None})
        self.assertIsNone(answer["backup"])
        self.assertFalse(os.path.exists(os.path.dirname(self.codex)))

    def test_settings_must_be_an_object(self):
        for text in ("[]", "not json", ""):
            self.write(self.settings, b"{}")
            done = self.run_helper("apply", {"settings": text, "expected_sha256": sha(b"{}")})
            self.assertEqual(done.returncode, 2)
            self.assertEqual(self.read(self.settings), b"{}")
        for raw in (b"", b"[1]", b"\xff"):
            self.assertEqual(self.run_helper("apply", raw=raw).returncode, 2)

    def test_link_is_kept_and_target_edited(self):
        target = os.path.join(self.home, "dotfiles", "claude.json")
        self.write(target, b"{}")
        os.makedirs(os.path.dirname(self.settings))
        os.symlink(target, self.settings)
        self.assertEqual(self.ok("inspect")["settings"], "{}")
        self.ok("apply", {"settings": '{"a": 1}', "expected_sha256": sha(b"{}")})
        self.assertTrue(os.path.islink(self.settings))
        self.assertEqual(self.read(target), b'{"a": 1}')

    def test_removal_preserved_while_other_agent_names_hook(self):
        self.write(self.hook, b"hook", 0o700)
        self.write(self.settings, b"{}")
        self.write(self.codex, ('{"hooks": {"PermissionRequest": [{"command": "python3 ~/.quillmoor/bin/%s"}]}}'
                                % HOOK_NAME).encode())
        answer = self.ok("apply", {"settings": "{}", "expected_sha256": sha(b"{}"),
                                   "hook": None, "expected_hook_sha256": sha(b"hook")})
        self.assertEqual(answer["hook_outcome"], "preserved_shared")
        self.assertTrue(os.path.exists(self.hook))

        self.write(self.codex, b"{}")
        answer = self.ok("apply", {"settings": "{}", "expected_sha256": sha(b"{}"),
                                   "hook": None, "expected_hook_sha256": sha(b"hook")})
        self.assertEqual(answer["hook_outcome"], "removed")
        self.assertFalse(os.path.exists(self.hook))
        self.assertEqual(self.read(answer["hook_backup"]), b"hook")

    def test_apply_hook_is_guarded(self):
        self.write(self.hook, b"old", 0o700)
        done = self.run_helper("apply-hook", {"hook": "new", "expected_hook_sha256": sha(b"changed")})
        self.assertEqual(done.returncode, 6)
        self.assertEqual(self.read(self.hook), b"old")
        answer = self.ok("apply-hook", {"hook": "new", "expected_hook_sha256": sha(b"old")})
        self.assertEqual(self.read(answer["hook_backup"]), b"old")
        self.assertEqual(self.read(self.hook), b"new")


class DecideTest(HelperTest):
    ID = "0123456789abcdef0123456789abcdef"

    def decision(self, **changes):
        value = {"id": self.ID, "decision": "allow", "decided_at": 1700000000.5}
        value.update(changes)
        return value

    def test_writes_the_decision_for_a_waiting_request(self):
        self.write(os.path.join(self.home, ".quillmoor", "approvals", "pending", self.ID + ".json"), b"{}")
        request = self.decision(decision="deny", note="no")
        self.assertEqual(self.ok("decide", request), {})
        folder = os.path.join(self.home, ".quillmoor", "approvals", "decisions")
        written = os.path.join(folder, self.ID + ".json")
        self.assertEqual(json.loads(self.read(written)), request)
        self.assertEqual(stat.S_IMODE(os.stat(written).st_mode), 0o600)
        self.assertEqual(os.listdir(folder), [self.ID + ".json"])

    def test_request_no_longer_waiting(self):
        done = self.run_helper("decide", self.decision())
        self.assertEqual(done.returncode, 4)
        self.assertEqual(done.stderr, "That request is no longer waiting.\n".encode())

    def test_decision_that_cannot_be_written(self):
        approvals = os.path.join(self.home, ".quillmoor", "approvals")
        self.write(os.path.join(approvals, "pending", self.ID + ".json"), b"{}")
        self.write(os.path.join(approvals, "decisions"), b"a file in the way")
        done = self.run_helper("decide", self.decision())
        self.assertEqual(done.returncode, 7)
        self.assertEqual(done.stderr, b"Could not write the decision.\n")

    def test_invalid_decisions(self):
        for request in (self.decision(id="../../x"), self.decision(decision="maybe"),
                        self.decision(decided_at="now"), self.decision(answers={"q": 1})):
            self.assertEqual(self.run_helper("decide", request).returncode, 2)


class LockTest(HelperTest):
    # Runs the helper with a shorter wait for the lock than its 10 seconds.
    LOADER = ("import importlib.util, sys\n"
              "found = importlib.util.spec_from_file_location('helper', sys.argv[1])\n"
              "helper = importlib.util.module_from_spec(found)\n"
              "found.loader.exec_module(helper)\n"
              "helper.LOCK_WAIT = float(sys.argv[2])\n"
              "sys.exit(helper.main())\n")

    def hold_lock(self, folder):
        """Another process holding the folder's lock until the test ends."""
        holder = subprocess.Popen(
            [sys.executable, "-c", "import fcntl, os, sys\n"
             "fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)\n"
             "fcntl.flock(fd, fcntl.LOCK_EX)\n"
             "print('held', flush=True)\n"
             "sys.stdin.read()\n", folder],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(holder.wait, 60)
        self.addCleanup(holder.stdin.close)
        self.addCleanup(holder.stdout.close)
        self.assertEqual(holder.stdout.readline(), b"held\n")

    def test_a_lock_held_elsewhere_is_waited_for_then_refused(self):
        self.write(self.settings, b"{}")
        self.write(self.codex, b"{}")
        self.write(self.hook, b"old", 0o700)
        cases = [
            ("apply", self.settings, {"settings": '{"a": 1}', "expected_sha256": sha(b"{}")}),
            ("apply-codex", self.codex, {"settings": '{"a": 1}', "expected_sha256": sha(b"{}")}),
            ("apply-hook", self.hook, {"hook": "new", "expected_hook_sha256": sha(b"old")}),
        ]
        for mode, path, request in cases:
            with self.subTest(mode):
                self.hold_lock(os.path.dirname(path))
                before = self.read(path)
                done = subprocess.run([sys.executable, "-c", self.LOADER, SCRIPT, "0.5", mode],
                                      input=json.dumps(request).encode(), env=self.env, capture_output=True,
                                      timeout=60)
                self.assertEqual(done.returncode, 3, done.stderr)
                self.assertEqual(done.stderr, b"Another program is changing these settings. Try again.\n")
                self.assertEqual(self.read(path), before)


class LinkedFolderTest(HelperTest):
    def test_a_linked_app_folder_is_refused_not_installed(self):
        quillmoor = os.path.join(self.home, ".quillmoor")
        for folder in ("", "approvals", os.path.join("approvals", "pending")):
            with self.subTest(folder or ".quillmoor"):
                if os.path.islink(quillmoor):
                    os.unlink(quillmoor)
                shutil.rmtree(quillmoor, ignore_errors=True)
                elsewhere = tempfile.mkdtemp(dir=self.home)
                os.chmod(elsewhere, 0o755)
                linked = os.path.join(quillmoor, folder)
                os.makedirs(os.path.dirname(linked.rstrip("/")), exist_ok=True)
                os.symlink(elsewhere, linked.rstrip("/"))
                done = self.run_helper("apply-hook", {"hook": "new", "expected_hook_sha256": None})
                self.assertEqual(done.returncode, 3, done.stderr)
                self.assertIn(b"is a link, so Quillmoor will not use it", done.stderr)
                self.assertFalse(os.path.exists(self.hook))
                self.assertEqual(stat.S_IMODE(os.stat(elsewhere).st_mode), 0o755)


class FifoTest(HelperTest):
    def test_a_fifo_where_a_file_is_read_is_refused_at_once(self):
        cases = [
            ("inspect", self.settings, "not a regular file"),
            ("inspect-codex", self.codex, "not a regular file"),
            ("inspect-hook", self.hook, "not a regular file"),
        ]
        for mode, path, words in cases:
            with self.subTest(mode):
                os.makedirs(os.path.dirname(path), exist_ok=True)
                os.mkfifo(path, 0o600)
                done = self.run_helper(mode)
                if mode == "inspect-hook":
                    self.assertEqual(done.returncode, 0, done.stderr)
                    hook = json.loads(done.stdout)["hook"]
                    self.assertEqual(hook["state"], "blocked")
                    self.assertIn(words, hook["reason"])
                else:
                    self.assertEqual(done.returncode, 3, done.stderr)
                    self.assertIn(words.encode(), done.stderr)


class SizeTest(unittest.TestCase):
    def test_script_fits_the_resource_limit(self):
        self.assertLess(os.path.getsize(SCRIPT), 65536)


if __name__ == "__main__":
    unittest.main()
