#!/usr/bin/env python3
"""Tests scripts/starve.sh: which processes a starve run stops (a test and what it starts,
never a server or a fake service, nor what those start), and a real run that stops a
program and its child together, over and over, while a server beside them runs on, and
ends with the program's exit status."""

import importlib.util
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / 'scripts' / 'starve.sh'
SPEC = importlib.util.spec_from_file_location('starve', ROOT / 'scripts' / 'starve.py')
starve = importlib.util.module_from_spec(SPEC)
SPEC.loader.exec_module(starve)

HANG_GUARD_SECONDS = 120

# The program a run starves: a child that takes a server's name and starts one of its own
# (both spared), and a plain child (stopped with it). It prints the four ids, then ends with
# status 3 once the test writes to its release pipe; the children end on their pipe's end.
PROGRAM = r'''
import subprocess, sys
hold = [sys.executable, '-c', 'import sys; sys.stdin.read()']
server = subprocess.Popen([sys.executable, '-c', r"""
import subprocess, sys
open('/proc/self/comm', 'w').write(sys.argv[1])
inner = subprocess.Popen(sys.argv[2:], stdin=subprocess.PIPE)
print(inner.pid, flush=True)
sys.stdin.read()
"""] + [sys.argv[2]] + hold, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
plain = subprocess.Popen(hold, stdin=subprocess.PIPE)
inner = server.stdout.readline().strip()
print(subprocess.os.getpid(), plain.pid, server.pid, inner, flush=True)
open(sys.argv[1]).read()
sys.exit(3)
'''


def state(pid):
    """The process's state letter (T: stopped), or None once it is gone."""
    try:
        stat = Path(f'/proc/{pid}/stat').read_text()
    except OSError:
        return None
    return stat[stat.rfind(')') + 2]


class VictimsTest(unittest.TestCase):
    # pid: (parent, name, arguments)
    TREE = {
        10: (1, 'ctest', ['ctest']),
        11: (10, 'app_store_tests', ['/b/bin/app_store_tests']),
        12: (11, 'QuillmoorMCP', ['/b/bin/QuillmoorMCP']),
        13: (11, 'dbus-daemon', ['dbus-daemon', '--session']),
        14: (13, 'evolution-sourc', ['/usr/libexec/evolution-source-registry']),
        15: (11, 'python3', ['/usr/bin/python3', '-u', '/src/tests/tools/fake_secret_service.py']),
        16: (11, 'fake_geoclue', ['/b/bin/fake_geoclue']),
        17: (10, 'bash', ['bash', '/src/tests/support/run_under_xvfb.sh', '1920x1080x24']),
        18: (17, 'Xvfb', ['Xvfb', ':5', '-nolisten', 'tcp']),
        19: (17, 'Quillmoor', ['/b/bin/Quillmoor', '--check-noise']),
        20: (19, 'sh', ['sh', '-c', 'collector']),
        21: (10, 'python3', ['python3', '-m', 'unittest', 'collector_test']),
        22: (21, 'sshd', ['sshd', '-D', '-f', 'sshd_config']),
        23: (22, 'bash', ['bash', '-c', 'python3 collector.py']),
        24: (11, 'my_peer', ['/opt/my_peer']),
        30: (1, 'other', ['other']),
    }

    def victims(self, root, include_root=True, spared=starve.SPARED):
        table = {pid: (parent, name) for pid, (parent, name, _) in self.TREE.items()}
        return sorted(starve.victims(root, table, spared, lambda pid: self.TREE[pid][2], include_root))

    def test_a_test_and_what_it_starts_stop_and_no_server_nor_what_a_server_starts(self):
        cases = [
            # ctest itself runs on in a suite; every test under it stops.
            (10, False, starve.SPARED, [11, 12, 17, 19, 20, 21, 24]),
            (10, True, starve.SPARED, [10, 11, 12, 17, 19, 20, 21, 24]),
            # One program: its own children, not its bus, its fakes or the bus's services.
            (11, True, starve.SPARED, [11, 12, 24]),
            (11, True, starve.SPARED | {'my_peer'}, [11, 12]),
            # The X server's sibling, the real program, stops with its children.
            (17, True, starve.SPARED, [17, 19, 20]),
            # What sshd runs stands for the other machine.
            (21, True, starve.SPARED, [21]),
            # A root that is gone stops nothing.
            (99, True, starve.SPARED, []),
        ]
        for root, include_root, spared, expected in cases:
            with self.subTest(root=root, include_root=include_root):
                self.assertEqual(self.victims(root, include_root, spared), expected)

    def test_a_process_that_became_a_server_since_the_table_was_read_runs_on(self):
        # 10 is the test; 11 its child, 'python3' when the table was read and a server by the
        # time it is read again, with its own child 12; 13 a plain child.
        table = {10: (1, 'app_tests'), 11: (10, 'python3'), 12: (11, 'python3'), 13: (10, 'helper')}
        arguments = {10: ['app_tests'], 11: ['python3', '-c', 'x'], 12: ['python3', '-c', 'y'], 13: ['helper']}
        # The read (counted per process) at which 11 is seen as the server.
        for renamed_at, expected_signals in (
                (1, [('STOP', [10, 13]), ('CONT', [])]),             # before the stop
                (2, [('STOP', [10, 11, 12, 13]), ('CONT', [11, 12])])):  # only after it
            with self.subTest(renamed_at=renamed_at):
                reads = {}

                def read(pid):
                    reads[pid] = reads.get(pid, 0) + 1
                    if pid == 11 and reads[pid] >= renamed_at:
                        return (10, 'sshd')
                    return table[pid]

                signals, stopped = [], []
                starve.stop_tree(10, starve.SPARED, stopped, read_all=lambda: dict(table), read=read,
                                 arguments_of=lambda pid: arguments[pid],
                                 signal_to=lambda pids, number: signals.append(
                                     ('STOP' if number == signal.SIGSTOP else 'CONT', sorted(pids))))
                self.assertEqual(signals, expected_signals)
                self.assertEqual(sorted(stopped), [10, 13])

    def test_a_name_in_brackets_or_with_spaces_is_read_whole(self):
        with tempfile.TemporaryDirectory() as proc:
            for pid, stat in ((5, '5 (a (b) c) S 4 5 5'), (6, '6 (Xvfb) S 5 6 6'), (7, 'garbage')):
                Path(proc, str(pid)).mkdir()
                Path(proc, str(pid), 'stat').write_text(stat)
            Path(proc, 'self').mkdir()
            self.assertEqual(starve.read_processes(proc), {5: (4, 'a (b) c'), 6: (5, 'Xvfb')})


class StarveRunTest(unittest.TestCase):
    def watch(self, worker, plain, spared):
        """Returns once the worker and its child were seen stopped together, then running, then
        stopped again: a stop that is continued and comes back. Notes the spared ones' states."""
        seen, states = [], set()
        deadline = time.monotonic() + HANG_GUARD_SECONDS  # wait: hang guard
        while time.monotonic() < deadline and seen != [True, False, True]:
            both = state(worker) == 'T' and state(plain) == 'T'
            states |= {state(pid) for pid in spared}
            if not seen or seen[-1] != both:
                seen.append(both)
                seen = seen[-3:]
            time.sleep(0.005)  # wait: poll
        self.assertEqual(seen, [True, False, True])
        return states

    def test_the_program_and_its_child_stop_together_again_and_again_while_a_server_runs(self):
        with tempfile.TemporaryDirectory() as folder:
            release = Path(folder, 'release')
            os.mkfifo(release)
            run = subprocess.Popen(['bash', str(SCRIPT), '--stop', '1.2', '--run', '0.05', '--',
                                    sys.executable, '-c', PROGRAM, str(release), 'sshd'],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                worker, plain, server, inner = (int(pid) for pid in run.stdout.readline().split())
                spared_states = self.watch(worker, plain, (server, inner))
                self.assertNotIn('T', spared_states)
                self.assertNotIn(None, spared_states)
                with open(release, 'w') as gate:
                    gate.write('go')
                _out, err = run.communicate(timeout=HANG_GUARD_SECONDS)  # wait: hang guard
            finally:
                if run.poll() is None:
                    run.kill()
                    run.wait()
            self.assertEqual(run.returncode, 3, err)
            self.assertIn('exit status 3', err)
            # Nothing is left stopped behind it.
            for pid in (worker, plain, server, inner):
                self.assertNotEqual(state(pid), 'T')

    def test_the_run_outlives_the_shell_that_started_it_while_its_program_is_stopped(self):
        # What starts the run puts it in a group of its own (as a shell's job control does) and
        # exits at a stop: that group loses its parent, and a stopped group that does gets a
        # hang-up from the kernel.
        with tempfile.TemporaryDirectory() as folder:
            release = Path(folder, 'release')
            os.mkfifo(release)
            starter = 'import subprocess, sys; subprocess.Popen(sys.argv[1:], process_group=0); sys.stdin.readline()'
            shell = subprocess.Popen(
                [sys.executable, '-c', starter, 'bash', str(SCRIPT), '--stop', '1.2', '--run', '0.05',
                 '--', sys.executable, '-c', PROGRAM, str(release), 'sshd'],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                worker, plain, server, inner = (int(pid) for pid in shell.stdout.readline().split())
                deadline = time.monotonic() + HANG_GUARD_SECONDS  # wait: hang guard
                while time.monotonic() < deadline and state(worker) != 'T':
                    time.sleep(0.005)  # wait: poll
                shell.stdin.write('go\n')
                shell.stdin.flush()
                self.assertEqual(shell.wait(timeout=HANG_GUARD_SECONDS), 0)  # wait: hang guard
                self.watch(worker, plain, (server, inner))
                with open(release, 'w') as gate:
                    gate.write('go')
                # The run's error stream ends with the run.
                _out, err = shell.communicate(timeout=HANG_GUARD_SECONDS)  # wait: hang guard
            finally:
                if shell.poll() is None:
                    shell.kill()
                    shell.wait()
            self.assertIn('exit status 3', err)


if __name__ == '__main__':
    unittest.main()
