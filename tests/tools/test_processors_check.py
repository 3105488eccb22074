#!/usr/bin/env python3
"""Checks that tests starting real services are declared to CTest.

A test source is declared through the markers of tests/test_processors.cmake: the helpers
and programs that start a service. This check finds every file under tests/ that starts a
daemon itself (its program named in a string, or found with `command -v`) and fails unless
the file is a marker, holds one, or its tests run alone (SERIAL); then, with the build's test
list, it fails on any test under a private X server that holds a single processor, and on any
test whose command runs a file of tests/ (a helper script, a Python test) that starts services
while the test declares fewer processors than one and one per service: the tests the CMake
helpers add (the self-checks, the scripts' tests) are seen by what they run.
Usage: test_processors_check.py <source root> [<ctest> <build folder>]
"""

import json
import os
import re
import subprocess
import sys

DAEMON_NAMES = r'(?:dbus-daemon|pulseaudio|Xvfb|sshd|speech-dispatcher|evolution-[a-z-]+|gnome-keyring-daemon)'
DAEMONS = re.compile(rf'"(?:[^"]*/)?{DAEMON_NAMES}"|\bcommand -v {DAEMON_NAMES}\b')
MARKER_TABLE = re.compile(r'set\(quillmoor_service_markers(.*?\d)\)\n', re.S)
MARKER = re.compile(r'^\s*"([^"]+)"\s+(\d+)', re.M)
# A line that starts, finds or spawns the program, not one that only names it.
STARTS = re.compile(r'findExecutable|\bstart(?:Detached)?\(|\bexec[lv]?p?\(|Popen|subprocess\.|kSSHD|command -v')


def weighed_markers(root):
    """[(marker, processors)] of tests/test_processors.cmake."""
    with open(os.path.join(root, 'tests', 'test_processors.cmake'), encoding='utf-8') as f:
        text = f.read()
    table = MARKER_TABLE.search(text)
    return [(m, int(w)) for m, w in MARKER.findall(table.group(1))] if table else []


def markers(root):
    return [marker for marker, _weight in weighed_markers(root)]


def file_services(path, weighed):
    """The processors the services a file of tests/ starts keep busy: each marker its text holds
    or its path ends with."""
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
    except OSError:
        return 0
    shown = path.replace(os.sep, '/')
    return sum(weight for marker, weight in weighed if marker in text or shown.endswith('/' + marker))


def command_files(test, tests_folder):
    """The files of tests/ a test's command runs: its arguments, and a `-m unittest` module of
    its working folder."""
    command = test.get('command', [])
    props = {p['name']: p['value'] for p in test.get('properties', [])}
    folder = props.get('WORKING_DIRECTORY', '')
    found = [a for a in command if os.path.isfile(a)]
    if '-m' in command and 'unittest' in command:
        found += [os.path.join(folder, a + '.py') for a in command if os.path.isfile(os.path.join(folder, a + '.py'))]
    inside = os.path.realpath(tests_folder) + os.sep
    # The checks hold the markers and daemons' names as their patterns.
    return [f for f in found if os.path.realpath(f).startswith(inside)
            and not f.endswith(('_check.py', '_check_test.py'))]


def starts_a_daemon(text):
    for line in text.splitlines():
        if DAEMONS.search(line) and STARTS.search(line):
            return True
    return False


def undeclared_sources(root, known):
    failures = []
    tests = os.path.join(root, 'tests')
    for folder, _dirs, files in os.walk(tests):
        for name in files:
            if not name.endswith(('.cpp', '.h', '.sh', '.py')) or name.endswith('_check.py') \
                    or name.endswith('_check_test.py'):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, tests)
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            if not starts_a_daemon(text):
                continue
            if relative in known or any(m in text for m in known) or 'SERIAL' in text:
                continue
            failures.append(f'{relative} starts a service but is no marker of tests/test_processors.cmake '
                            'and holds none: add its helper there')
    return failures


def undeclared_tests(tests, root):
    """The tests of the build's list that declare fewer processors than they keep busy."""
    weighed = weighed_markers(root)
    tests_folder = os.path.join(root, 'tests')
    failures = []
    for test in tests:
        command = test.get('command', [])
        props = {p['name']: p['value'] for p in test.get('properties', [])}
        declared = int(props.get('PROCESSORS', 1))
        under_x = any(a.endswith('/run_under_xvfb.sh') for a in command) or \
            any(os.path.basename(a).endswith('_x11_tests') for a in command[:1])
        if under_x and declared < 2:
            failures.append(f'{test["name"]} starts an X server but declares one processor')
            continue
        files = command_files(test, tests_folder)
        needed = 1 + sum(file_services(f, weighed) for f in files)
        if declared < min(needed, 4):
            names = ', '.join(os.path.relpath(f, tests_folder) for f in files if file_services(f, weighed))
            failures.append(f'{test["name"]} runs {names}, which start services, but declares {declared} '
                            f'processor(s): set its PROCESSORS to {min(needed, 4)}')
    return failures


def single_processor_x_tests(ctest, build, root):
    listed = subprocess.run([ctest, '--show-only=json-v1', '--test-dir', build],
                            check=True, capture_output=True, text=True, timeout=120)
    return undeclared_tests(json.loads(listed.stdout)['tests'], root)


def main():
    root = sys.argv[1]
    known = markers(root)
    if not known:
        print('no markers read from tests/test_processors.cmake')
        return 1
    failures = undeclared_sources(root, known)
    if len(sys.argv) == 4:
        failures += single_processor_x_tests(sys.argv[2], sys.argv[3], root)
    for failure in failures:
        print(failure)
    print(f'{len(known)} markers read')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
