#!/usr/bin/env python3
"""Runs fixed_waits_check.py on small trees: each fixed wait in a test fails with its file
and line; waits that end on their event, one turn of the loop, and a fixed wait that says
why on its line pass; a bare or too short reason does not."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).with_name('fixed_waits_check.py')


def planted(call, arguments, after=''):
    """A line of C++ that calls `call`: put together here, so that this file holds no line
    that reads as a wait of its own."""
    return f'{call}({arguments});{after}'


def run(files):
    with tempfile.TemporaryDirectory() as root:
        (Path(root) / 'tests').mkdir()
        for name, text in files.items():
            path = Path(root) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding='utf-8')
        done = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        return done.returncode, done.stdout


class FixedWaitsCheckTest(unittest.TestCase):
    def test_waits_that_end_on_their_event_pass(self):
        status, out = run({
            'tests/app/a_test.cpp': 'ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));\n'
                                    'QTRY_VERIFY_WITH_TIMEOUT(done, 60000);\n'
                                    'QTest::qWait(0);\n'
                                    'timers->sleep(3600);\n'
                                    'ASSERT_TRUE(QTest::qWaitForWindowActive(&window));\n',
            'tests/support/b.h': planted('QThread::msleep', '2', '  // fixed wait: polls the bus under a hang guard') + '\n',
            'tests/app/c_test.cpp': '// ' + planted('QThread::sleep', '1') + ' was here once\n'
                                    'script(u"exec head -n1 \'never\' >/dev/null"_s);\n'
                                    'const int sleepy = 3;\n',
        })
        self.assertEqual((status, out), (0, ''))

    def test_each_fixed_wait_fails_where_it_stands(self):
        shell = 'sl' + 'eep'
        cases = [
            ('tests/app/a_test.cpp', planted('QTest::qWait', '250')),
            ('tests/app/a_test.cpp', '    ' + planted('QTest::qWait', 'expected.durationMs / 2')),
            ('tests/support/b.h', planted('QThread::msleep', '10')),
            ('tests/core/c_test.cpp', planted('QThread::sleep', '1')),
            ('tests/core/c_test.cpp', planted('QThread::usleep', '500')),
            ('tests/app/d_test.cpp', planted('std::this_thread::sleep_for', '10ms')),
            ('tests/app/d_test.cpp', planted('std::this_thread::sleep_until', 'deadline')),
            ('tests/app/e_test.cpp', planted('QThread::msleep', '10', '  // fixed wait:')),
            ('tests/app/e_test.cpp', planted('QThread::msleep', '10', '  // fixed wait: polls')),
            ('tests/app/e_test.cpp', planted('QThread::msleep', '10', '  // polls the bus under a hang guard')),
            # Children kept running, or paced, by a shell's timed pause.
            ('tests/app/f_test.cpp', planted('script', f'u"echo $$ > pid; exec {shell} 600"_s')),
            ('tests/app/f_test.cpp', f'"  hang) {shell} 30 ;;\\n"'),
            ('tests/app/f_test.cpp', planted('stray.start', f'u"/bin/{shell}"_s, {{u"60"_s}}')),
        ]
        for name, text in cases:
            with self.subTest(text=text):
                status, out = run({name: 'int x;\n' + text + '\n'})
                self.assertEqual(status, 1)
                self.assertIn(f'{name}:2:', out)

    def test_files_outside_the_tests_and_other_kinds_are_not_read(self):
        status, out = run({
            'src/app/a.cpp': 'QThread::msleep(10);\n',
            'tests/scripts/a_test.py': 'QThread::msleep(10)\n',
        })
        self.assertEqual((status, out), (0, ''))


if __name__ == '__main__':
    unittest.main()
