#!/usr/bin/env python3
"""Checks that tests starting real services are declared to CTest.

A test source is declared through the markers of tests/test_processors.cmake: the helpers
and programs that start a service. This check finds every file under tests/ that starts a
daemon itself (its program named in a string) and fails unless the file is a marker, holds
one, or its tests run alone (SERIAL); then, with the build's test list, it fails on any
test under a private X server that holds a single processor.
Usage: test_processors_check.py <source root> [<ctest> <build folder>]
"""

import json
import os
import re
import subprocess
import sys

DAEMONS = re.compile(r'"(?:[^"]*/)?(dbus-daemon|pulseaudio|Xvfb|sshd|speech-dispatcher|'
                     r'evolution-[a-z-]+|gnome-keyring-daemon)"')
MARKER_TABLE = re.compile(r'set\(quillmoor_service_markers(.*?\d)\)\n', re.S)
MARKER = re.compile(r'^\s*"([^"]+)"\s+\d+', re.M)
# A line that starts, finds or spawns the program, not one that only names it.
STARTS = re.compile(r'findExecutable|\bstart(?:Detached)?\(|\bexec[lv]?p?\(|Popen|subprocess\.|kSSHD')


def markers(root):
    text = open(os.path.join(root, 'tests', 'test_processors.cmake')).read()
    table = MARKER_TABLE.search(text)
    return MARKER.findall(table.group(1)) if table else []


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
            text = open(path, encoding='utf-8', errors='replace').read()
            if not starts_a_daemon(text):
                continue
            if relative in known or any(m in text for m in known) or 'SERIAL' in text:
                continue
            failures.append(f'{relative} starts a service but is no marker of tests/test_processors.cmake '
                            'and holds none: add its helper there')
    return failures


def single_processor_x_tests(ctest, build):
    listed = subprocess.run([ctest, '--show-only=json-v1', '--test-dir', build],
                            check=True, capture_output=True, text=True, timeout=120)
    failures = []
    for test in json.loads(listed.stdout)['tests']:
        command = test.get('command', [])
        props = {p['name']: p['value'] for p in test.get('properties', [])}
        under_x = any(a.endswith('/run_under_xvfb.sh') for a in command) or \
            any(os.path.basename(a).endswith('_x11_tests') for a in command[:1])
        if under_x and int(props.get('PROCESSORS', 1)) < 2:
            failures.append(f'{test["name"]} starts an X server but declares one processor')
    return failures


def main():
    root = sys.argv[1]
    known = markers(root)
    if not known:
        print('no markers read from tests/test_processors.cmake')
        return 1
    failures = undeclared_sources(root, known)
    if len(sys.argv) == 4:
        failures += single_processor_x_tests(sys.argv[2], sys.argv[3])
    for failure in failures:
        print(failure)
    print(f'{len(known)} markers read')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
