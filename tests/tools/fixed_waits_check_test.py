#!/usr/bin/env python3
"""Runs fixed_waits_check.py on small trees: each spelling of a fixed wait it claims to catch,
in C++ tests and self-checks, Python, Node, shell and CMake, fails with its file and line;
waits that end on their event pass; an allowance passes only when its kind holds on its line;
the record lets a named line pass and fails once that line is gone."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).with_name('fixed_waits_check.py')


def planted(call, arguments, after=''):
    """A call written `call(arguments)`: put together here, so that no line of this file
    reads as a wait of its own."""
    return f'{call}({arguments});{after}'


def run(files, record=None):
    with tempfile.TemporaryDirectory() as root:
        (Path(root) / 'tests').mkdir()
        for name, text in files.items():
            path = Path(root) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding='utf-8')
        command = [sys.executable, str(CHECK), root]
        if record is not None:
            (Path(root) / 'record.txt').write_text(record, encoding='utf-8')
            command += ['--record', str(Path(root) / 'record.txt')]
        done = subprocess.run(command, capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout


SLEEP = 'sl' + 'eep'
# Each spelling the check claims to catch, as (file, line).
CAUGHT = [
    # C++: the test library's, Qt's, the standard library's and POSIX's pauses.
    ('tests/app/a_test.cpp', planted('QTest::qWait', '250')),
    ('tests/app/a_test.cpp', '    ' + planted('QTest::qWait', 'expected.durationMs / 2')),
    ('tests/app/a_test.cpp', planted('qWait', 'kSettle')),
    ('tests/support/b.h', planted('QThread::m' + SLEEP, '10')),
    ('tests/core/c_test.cpp', planted('QThread::' + SLEEP, '1')),
    ('tests/core/c_test.cpp', planted('QThread::u' + SLEEP, '500')),
    ('tests/app/d_test.cpp', planted('std::this_thread::' + SLEEP + '_for', '10ms')),
    ('tests/app/d_test.cpp', planted('std::this_thread::' + SLEEP + '_until', 'deadline')),
    ('tests/app/d_test.cpp', planted('u' + SLEEP, '1000')),
    ('tests/app/d_test.cpp', planted('::' + SLEEP, '1')),
    ('tests/app/d_test.cpp', planted('nano' + SLEEP, '&span, nullptr')),
    # A timer that ends an event loop is a settle, however it is wired.
    ('tests/app/e_test.cpp', planted('QTimer::singleShot', '500, &loop, &QEventLoop::quit')),
    ('tests/app/e_test.cpp', planted('QTimer::singleShot', 'ms, &idle, [&] { idle.quit(); }')),
    ('tests/app/e_test.cpp', planted('QObject::connect', '&timer, &QTimer::timeout, &loop, &QEventLoop::quit')),
    # The self-checks' fixed turns of the loop, in their own code and in tests.
    ('src/app/diagnostics/a_check.cpp', planted('ModuleDiagnostics::pump', 'std::chrono::milliseconds(600)')),
    ('src/app/diagnostics/a_check.cpp', planted('pump', 'milliseconds(1500)')),
    ('src/app/diagnostics/a_check.cpp', planted('ModuleDiagnostics::pumpWhole', 'std::chrono::seconds(8)')),
    ('tests/app/f_test.cpp', planted('Diagnostics::pump', 'kSettle')),
    # A hang guard shorter than a minute, as a literal or a constant of the file.
    ('tests/app/g_test.cpp', 'ASSERT_TRUE(' + planted('QTest::qWaitFor', '[&] { return done; }, 5000')[:-1] + ');'),
    ('tests/app/g_test.cpp', 'QTRY_VERIFY_WITH_TIMEOUT(done, 30\'000);'),
    ('src/app/diagnostics/b_check.cpp', planted('ModuleDiagnostics::pumpUntil', '[&] { return done(); }, 600ms')),
    ('tests/app/g_test.cpp', 'constexpr int kShortMs = 2000;\n' + planted('QTest::qWaitFor', '[&] { return x; }, kShortMs')),
    ('tests/app/g_test.cpp', 'ASSERT_TRUE(spy.wait(5000));'),
    # Assertions on elapsed wall-clock time.
    ('tests/app/h_test.cpp', 'EXPECT_LT(timer.elapsed(), 2000);'),
    ('tests/app/h_test.cpp', 'EXPECT_GE(started.msecsTo(QDateTime::currentDateTime()), 10);'),
    # Python.
    ('tests/scripts/a_test.py', 'time.' + SLEEP + '(0.5)'),
    ('tests/scripts/a_test.py', 'from time import ' + SLEEP + '\n' + SLEEP + '(2)'),
    ('tests/scripts/a_test.py', '    await asyncio.' + SLEEP + '(1)'),
    ('tests/scripts/a_test.py', 'self.assertLess(time.monotonic() - started, 2)'),
    ('tests/scripts/a_test.py', 'assert time.time() - started < 2'),
    ('tests/scripts/a_test.py', 'deadline = time.monotonic() + 10'),
    # Node.
    ('tests/scripts/b_test.mjs', 'await new Promise((resolve) => setTimeout(resolve, 300));'),
    ('tests/scripts/b_test.mjs', 'await new Promise((r) => setTimeout(r, 20));'),
    ('tests/scripts/b_test.mjs', 'await setTimeout(100);'),
    ('tests/scripts/b_test.mjs', 'await ' + SLEEP + '(100);'),
    ('tests/scripts/b_test.mjs', 'assert.ok(Date.now() - started < 2000);'),
    ('tests/scripts/b_test.mjs', 'assert.ok(performance.now() - t0 > 10);'),
    ('tests/scripts/b_test.mjs', 'timer = setTimeout(() => reject(new Error("hung")), 5000);'),
    ('tests/scripts/b_test.mjs', 'const end = Date.now() + 2000;'),
    # Shell, in scripts, CMake and the scripts other tests write.
    ('tests/support/c.sh', f'  {SLEEP} 0.1'),
    ('tests/support/c.sh', f'while :; do {SLEEP} 1; done'),
    ('tests/support/c.sh', 'timeout 5 "$1" --show'),
    ('tests/self_checks/d.cmake', f'add_test(NAME x COMMAND sh -c "{SLEEP} 2; true")'),
    ('tests/app/i_test.cpp', planted('script', f'u"echo $$ > pid; exec {SLEEP} 600"_s')),
    ('tests/app/i_test.cpp', f'"  hang) {SLEEP} 30 ;;\\n"'),
    ('tests/app/i_test.cpp', planted('stray.start', f'u"/bin/{SLEEP}"_s, {{u"60"_s}}')),
    ('tests/scripts/e_test.py', f'subprocess.Popen(["sh", "-c", "{SLEEP} 5"])'),
    # An allowance of the old kind, of no kind, or whose kind does not hold.
    ('tests/app/j_test.cpp', planted('QThread::m' + SLEEP, '20', '  // fixed wait: polls the bus under a hang guard')),
    ('tests/app/j_test.cpp', planted('QThread::m' + SLEEP, '20', '  // wait: three arbitrary words')),
    ('tests/app/j_test.cpp', planted('QThread::m' + SLEEP, '500', '  // wait: poll')),
    ('tests/app/j_test.cpp', planted('QThread::m' + SLEEP, '20', '  // wait: hang guard')),
    ('tests/app/j_test.cpp', planted('QTest::qWait', '100', '  // wait: product time-out')),
    ('tests/app/j_test.cpp', 'EXPECT_LT(timer.elapsed(), 2000);  // wait: lower bound'),
    ('tests/app/j_test.cpp', planted('QTest::qWaitFor', '[&] { return x; }, 5000', '  // wait: hang guard')),
    ('tests/app/j_test.cpp', planted('QTest::qWait', '300', '  // wait: quiet')),
    ('tests/scripts/k_test.py', 'time.' + SLEEP + '(1)  # wait: poll'),
    ('tests/support/l.sh', f'{SLEEP} 5  # wait: lower bound'),
]


class FixedWaitsCheckTest(unittest.TestCase):
    def test_each_spelling_fails_where_it_stands(self):
        for name, text in CAUGHT:
            with self.subTest(name=name, text=text):
                lines = text.count('\n') + 2
                status, out = run({name: 'int x;\n' + text + '\n'})
                self.assertEqual(status, 1, out)
                self.assertIn(f'{name}:{lines}:', out)

    def test_waits_that_end_on_their_event_pass(self):
        status, out = run({
            'tests/app/a_test.cpp': 'ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));\n'
                                    'ASSERT_TRUE(QTest::qWaitFor([&] { return ::kill(pid, 0) != 0; }, 60\'000));\n'
                                    'QTRY_VERIFY_WITH_TIMEOUT(done, 60000);\n'
                                    'QTest::qWait(0);\n'
                                    'timers->' + SLEEP + '(3600);\n'
                                    'void ' + SLEEP + '(double seconds) { m_now += seconds; }\n'
                                    'ASSERT_TRUE(QTest::qWaitForWindowActive(&window));\n'
                                    'EXPECT_EQ(awake->text(), QStringLiteral("Let this computer ' + SLEEP + '"));\n',
            'tests/app/b_test.cpp': 'constexpr auto kGuard = std::chrono::minutes(2);\n'
                                    + planted('Diagnostics::pumpUntil', '[&] { return done; }, kGuard') + '\n'
                                    + planted('m_clock.pump', '2.3') + '\n'
                                    'void pump(std::chrono::milliseconds duration);\n',
            'tests/app/c_test.cpp': '// ' + planted('QThread::' + SLEEP, '1') + ' was here once\n'
                                    'script(u"exec head -n1 \'never\' >/dev/null"_s);\n'
                                    'const int ' + SLEEP + 'y = 3;\n',
            'tests/scripts/a_test.py': 'def ' + SLEEP + '(seconds):\n'
                                       '    pass\n'
                                       'deadline = time.monotonic() + 60\n',
            'tests/scripts/b_test.mjs': 'timer = setTimeout(() => reject(new Error("hung")), 60000);\n'
                                        'const when = new Date(Date.now() - age * 1000);\n',
        })
        self.assertEqual((status, out), (0, ''))

    def test_an_allowance_passes_where_its_kind_holds(self):
        status, out = run({
            'tests/app/a_test.cpp':
                planted('QThread::m' + SLEEP, '20', '  // wait: poll: the bus answers meanwhile') + '\n'
                + planted('QTimer::singleShot', '60000, &loop, &QEventLoop::quit', '  // wait: hang guard') + '\n'
                + 'EXPECT_GE(elapsed.elapsed(), 45);  // wait: lower bound\n'
                + planted('Diagnostics::pumpUntil', '[] { return false; }, 30ms', '  // wait: product time-out') + '\n'
                + planted('QTest::qWait', '200', '  // wait: quiet') + '\n'
                + 'EXPECT_EQ(reports, 0);\n',
            'tests/scripts/a_test.py': 'time.' + SLEEP + '(0.05)  # wait: poll\n'
                                       'child = start("import time; time.' + SLEEP + '(600)")  # wait: hang guard\n',
            'tests/self_checks/b.cmake': 'timeout 5 "$1" --show  # wait: lower bound\n'
                                         'test $? -eq 124\n',
            'tests/scripts/c_test.mjs': 'await new Promise((resolve) => setTimeout(resolve, 20)); // wait: poll\n',
        })
        self.assertEqual((status, out), (0, ''))

    def test_the_record_passes_a_named_wait_and_fails_once_it_is_gone(self):
        wait = planted('ModuleDiagnostics::pump', 'kSettle')
        files = {'src/app/diagnostics/a_check.cpp': 'int x;\n    ' + wait + '\n'}
        named = f'src/app/diagnostics/a_check.cpp | {wait} | the view before its capture\n'
        self.assertEqual(run(files, '# waits still to turn\n' + named), (0, ''))
        status, out = run({'src/app/diagnostics/a_check.cpp': 'int x;\n'}, named)
        self.assertEqual(status, 1)
        self.assertIn('no longer there', out)
        status, out = run(files, f'src/app/diagnostics/a_check.cpp | {wait}\n')
        self.assertNotEqual(status, 0)

    def test_only_the_tests_and_the_self_checks_are_read(self):
        status, out = run({
            'src/app/a.cpp': planted('QThread::m' + SLEEP, '10') + '\n',
            'src/app/diagnostics/a.py': 'time.' + SLEEP + '(1)\n',
            'tests/fixtures/a.txt': SLEEP + ' 5\n',
        })
        self.assertEqual((status, out), (0, ''))


if __name__ == '__main__':
    unittest.main()
