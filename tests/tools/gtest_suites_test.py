#!/usr/bin/env python3
"""Runs tests/support/gtest_suites.cmake under CTest as the build does: a program's suites
become tests named <program>.<suite>, and a program that is not built, or that cannot list
its tests, becomes one test named after it that fails, saying which."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SUITES = Path(__file__).resolve().parents[1] / 'support' / 'gtest_suites.cmake'
CTEST = sys.argv.pop(1) if len(sys.argv) > 1 and sys.argv[1].endswith('ctest') else shutil.which('ctest')


def listed(folder, program):
    Path(folder, 'CTestTestfile.cmake').write_text(
        f'set(QUILLMOOR_SUITES_NAME [==[demo_tests]==])\n'
        f'set(QUILLMOOR_SUITES_PROGRAM [==[{program}]==])\n'
        f'set(QUILLMOOR_SUITES_FILE [==[{folder}/demo_suite_list.cmake]==])\n'
        f'set(QUILLMOOR_SUITES_SERIAL FALSE)\n'
        f'set(QUILLMOOR_SUITES_PROCESSORS [==[Bus=2]==])\n'
        f'include([==[{SUITES}]==])\n')
    done = subprocess.run([CTEST, '--show-only=json-v1', '--test-dir', folder], capture_output=True, text=True,
                          timeout=120, check=True)  # wait: hang guard
    return {test['name']: test for test in json.loads(done.stdout)['tests']}


def program(folder, body):
    path = Path(folder, 'demo_tests')
    path.write_text('#!/bin/sh\n' + body)
    os.chmod(path, 0o755)
    return str(path)


class GtestSuitesTest(unittest.TestCase):
    def test_each_suite_is_a_test_and_a_program_that_cannot_list_is_one_named_after_it(self):
        with tempfile.TemporaryDirectory() as folder:
            cases = [
                ('printf "Plain.\\n  One\\nBus.\\n  Two\\nAll/Bus.  # GetParam\\n  Three\\n"\n',
                 {'demo_tests.Plain', 'demo_tests.Bus', 'demo_tests.All/Bus'}),
                ('exit 3\n', {'demo_tests.list'}),
                (None, {'demo_tests.not_built'}),
            ]
            for body, names in cases:
                with self.subTest(body=body, names=names):
                    for stale in Path(folder).glob('demo_*'):
                        stale.unlink()
                    path = program(folder, body) if body else os.path.join(folder, 'demo_tests')
                    tests = listed(folder, path)
                    self.assertEqual(set(tests), names)
                    if body and body.startswith('exit'):
                        # The one test runs the listing that failed, so its run shows why.
                        self.assertEqual(tests['demo_tests.list']['command'], [path, '--gtest_list_tests'])

    def test_a_suite_that_starts_a_service_holds_its_processors(self):
        with tempfile.TemporaryDirectory() as folder:
            tests = listed(folder, program(folder, 'printf "Plain.\\n  One\\nAll/Bus.  # GetParam\\n  Two\\n"\n'))
            processors = {name: {p['name']: p['value'] for p in test['properties']}.get('PROCESSORS')
                          for name, test in tests.items()}
            self.assertEqual(processors, {'demo_tests.Plain': None, 'demo_tests.All/Bus': 2})


if __name__ == '__main__':
    unittest.main()
