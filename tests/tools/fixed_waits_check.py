#!/usr/bin/env python3
"""Checks that no C++ test waits a fixed time where a fake clock or the awaited event can end it.

Flags, in the .cpp and .h files under tests/: QTest::qWait with a delay (qWait(0), one turn
of the event loop, passes), QThread::sleep, msleep and usleep, std::this_thread's
sleep_for and sleep_until, and a child process kept running or paced by the shell's sleep
(it waits at a testing::FifoGate instead, which the test opens or ends). A line that must wait so says why in a comment on the same line:
`// fixed wait: <why>`, the reason at least three words long (a poll that ends on its event
under a hang guard, a child that has to stay slow). The qWaitFor and QTRY_ forms end on
their event and always pass.

Prints each offending line as path:line and exits 1 when there is one.
Usage: fixed_waits_check.py [source root]  (the folder holding tests/)
"""

import re
import sys
from pathlib import Path

WAITS = [
    (re.compile(r'\bQTest::qWait\s*\(\s*(?!0\s*\))'), 'QTest::qWait with a delay (wait for the event: QTRY_ or qWaitFor)'),
    (re.compile(r'\bQThread::(?:u|m)?sleep\s*\('), 'QThread sleep (move a fake clock or wait for the event)'),
    (re.compile(r'\bstd::this_thread::sleep_(?:for|until)\s*\('), 'std::this_thread sleep (move a fake clock or wait for the event)'),
    (re.compile(r'\bsleep\s+[0-9]|/bin/sleep\b'), 'a child kept running or paced by sleep (wait at a testing::FifoGate)'),
]
ALLOW = re.compile(r'//\s*fixed wait:\s*(\S+(?:\s+\S+){2,})')


def offences(root):
    tests = Path(root) / 'tests'
    found = []
    for path in sorted(tests.rglob('*')):
        if path.suffix not in ('.cpp', '.h') or not path.is_file():
            continue
        text = path.read_text(encoding='utf-8', errors='replace')
        for number, line in enumerate(text.splitlines(), 1):
            code = line.split('//', 1)[0]
            for pattern, what in WAITS:
                if pattern.search(code) and not ALLOW.search(line):
                    found.append(f'{path.relative_to(root)}:{number}: {what}')
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else str(Path(__file__).resolve().parents[2])
    found = offences(root)
    for line in found:
        print(line)
    if found:
        print(f'{len(found)} fixed wait(s) in tests; say why with "// fixed wait: <reason>" only where nothing else can end it')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
