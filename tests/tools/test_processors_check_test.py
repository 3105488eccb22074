#!/usr/bin/env python3
"""Runs test_processors_check.py's parts on small trees with the repository's own markers: a
test whose command runs a helper of tests/ that starts a service is held to one processor
more per service, however the test was added (a self-check's script, a Python test module),
and a script that finds a daemon with `command -v` starts one."""

import importlib.util
import shutil
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SPEC = importlib.util.spec_from_file_location('test_processors_check', Path(__file__).with_name('test_processors_check.py'))
check = importlib.util.module_from_spec(SPEC)
SPEC.loader.exec_module(check)


def entry(name, command, processors=None, folder=None):
    properties = []
    if processors is not None:
        properties.append({'name': 'PROCESSORS', 'value': processors})
    if folder is not None:
        properties.append({'name': 'WORKING_DIRECTORY', 'value': folder})
    return {'name': name, 'command': command, 'properties': properties}


class TestProcessorsCheckTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.root)
        (self.root / 'tests' / 'support').mkdir(parents=True)
        (self.root / 'tests' / 'scripts').mkdir()
        shutil.copy(ROOT / 'tests' / 'test_processors.cmake', self.root / 'tests')
        self.write('support/run_with_sound_server.sh', 'pulseaudio=$(command -v pulseaudio)\n"$pulseaudio" -n &\n')
        self.write('support/run_under_xvfb.sh', 'Xvfb -displayfd 3 &\n')
        self.write('support/run_self_check.sh', 'exec "$@"\n')
        self.write('scripts/bus_test.py', 'import subprocess\n# as support/private_bus.h starts it\n')
        self.write('scripts/plain_test.py', 'import unittest\n')
        outside = self.root / 'elsewhere.sh'
        outside.write_text('Xvfb -displayfd 3 &\n')
        self.outside = str(outside)

    def write(self, name, text):
        (self.root / 'tests' / name).write_text(text)

    def path(self, name):
        return str(self.root / 'tests' / name)

    def test_a_test_is_held_to_the_services_its_command_runs(self):
        sound, xvfb, plain = self.path('support/run_with_sound_server.sh'), self.path('support/run_under_xvfb.sh'), \
            self.path('support/run_self_check.sh')
        scripts = self.path('scripts')
        cases = [
            # The noise check's command: a sound server beside the program.
            (entry('self_check.noise', [sound, plain, '/b/bin/Quillmoor', '--check-noise']), True),
            (entry('self_check.noise', [sound, plain, '/b/bin/Quillmoor', '--check-noise'], '2'), False),
            # An X server, by the string its script holds.
            (entry('self_check.x', [plain, xvfb, '/b/bin/Quillmoor'], '1'), True),
            (entry('self_check.x', [plain, xvfb, '/b/bin/Quillmoor'], '2'), False),
            # Both: three.
            (entry('self_check.both', [sound, xvfb, '/b/bin/Quillmoor'], '2'), True),
            (entry('self_check.both', [sound, xvfb, '/b/bin/Quillmoor'], '3'), False),
            # A Python test module run from its folder.
            (entry('scripts.bus', ['python3', '-m', 'unittest', '-v', 'bus_test'], folder=scripts), True),
            (entry('scripts.bus', ['python3', '-m', 'unittest', '-v', 'bus_test'], '2', scripts), False),
            (entry('scripts.plain', ['python3', '-m', 'unittest', '-v', 'plain_test'], folder=scripts), False),
            # Nothing of tests/, nothing held: a file elsewhere is not the tests'.
            (entry('program.help', [plain, '/b/bin/Quillmoor', '--help']), False),
            (entry('elsewhere', [self.outside]), False),
            # A test program under X, by its name.
            (entry('app_panel_x11_tests', ['/b/bin/app_panel_x11_tests']), True),
        ]
        for test, fails in cases:
            with self.subTest(test=test['name'], properties=test['properties']):
                failures = check.undeclared_tests([test], str(self.root))
                self.assertEqual(bool(failures), fails, failures)
                if fails:
                    self.assertIn(test['name'], failures[0])

    def test_a_script_that_finds_a_daemon_starts_one(self):
        self.assertTrue(check.starts_a_daemon('pulseaudio=$(command -v pulseaudio) || exit 77\n'))
        self.assertTrue(check.starts_a_daemon('bus.start("dbus-daemon", {});\n'))
        self.assertFalse(check.starts_a_daemon('# pulseaudio is not needed here\n'))
        known = check.markers(str(self.root))
        self.assertIn('support/run_with_sound_server.sh', known)
        # The helper is a marker itself; a copy under another name is not declared.
        self.assertEqual(check.undeclared_sources(str(self.root), known), [])
        self.write('support/own_sound.sh', 'pulseaudio=$(command -v pulseaudio)\n')
        failures = check.undeclared_sources(str(self.root), known)
        self.assertEqual(len(failures), 1)
        self.assertIn('support/own_sound.sh', failures[0])


if __name__ == '__main__':
    unittest.main()
