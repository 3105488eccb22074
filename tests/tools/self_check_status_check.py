#!/usr/bin/env python3
"""Checks that every test whose pass is decided by its output also fails on its exit
status: CTest ignores the status of a test with a pass expression, so each such entry
runs its program through expect_status.sh and fails on its sentence.

Reads the test list with `ctest --show-only=json-v1`; prints each entry that lacks the
wrapper or the fail expression and exits 1 when there is one.
Usage: self_check_status_check.py <ctest> <build folder>
"""

import json
import subprocess
import sys

WRAPPER = 'expect_status.sh'
FAIL_SENTENCE = 'Self-check exit status'


def properties(test):
    return {p['name']: p['value'] for p in test.get('properties', [])}


def main():
    ctest, build = sys.argv[1], sys.argv[2]
    listed = subprocess.run([ctest, '--show-only=json-v1', '--test-dir', build],
                            check=True, capture_output=True, text=True, timeout=120)
    tests = json.loads(listed.stdout)['tests']
    failures = []
    checked = 0
    for test in tests:
        name = test['name']
        command = test.get('command', [])
        props = properties(test)
        if 'PASS_REGULAR_EXPRESSION' not in props:
            continue
        checked += 1
        if not any(a.endswith('/' + WRAPPER) for a in command):
            failures.append(f'{name}: its exit status is not checked ({WRAPPER} is not in its command)')
        fail = props.get('FAIL_REGULAR_EXPRESSION', [])
        if not any(FAIL_SENTENCE in f for f in fail):
            failures.append(f'{name}: no FAIL_REGULAR_EXPRESSION on "{FAIL_SENTENCE}"')
    for failure in failures:
        print(failure)
    print(f'{checked} tests with a pass expression read')
    if checked == 0:
        print('no test with a pass expression found: the list was not read')
        return 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
