#!/usr/bin/env python3
"""Runs sources_alone_check.py on a small batched build: a source that borrows an include
from the source before it in its batch fails, named; with the include it passes; a recorded
source is passed over until it, or a header it reaches (however its include is spelt),
changes; test sources are not checked."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).with_name('sources_alone_check.py')
COMPILER = shutil.which('g++') or shutil.which('c++')

FIRST = '#include <vector>\n#include "shared.h"\nint first() { return std::vector<int>{1}.size(); }\n'
# Uses std::vector but includes nothing that declares it: compiles only after FIRST.
BORROWS = '#include "shared.h"\nint second() { return std::vector<int>{1, 2}.size() + shared(); }\n'
FIXED = '#include <vector>\n' + BORROWS
SHARED = '#pragma once\ninline int shared() { return 1; }\n'


class Tree:
    def __init__(self, root):
        self.root = Path(root)
        self.src = self.root / 'src' / 'lib'
        self.tests = self.root / 'tests'
        self.build = self.root / 'build'
        for folder in (self.src, self.tests, self.build / 'Unity'):
            folder.mkdir(parents=True, exist_ok=True)
        self.record = self.root / 'record.txt'

    def write(self, files):
        for name, text in files.items():
            (self.root / name).write_text(text)
        batches = {'Unity/unity_0_cxx.cxx': ['src/lib/first.cpp', 'src/lib/second.cpp'],
                   'Unity/unity_1_cxx.cxx': ['src/lib/first.cpp', 'tests/borrowing_test.cpp']}
        entries = []
        for batch, members in batches.items():
            unity = self.build / batch
            unity.write_text(''.join(f'#include "{self.root / m}"\n' for m in members))
            entries.append({'directory': str(self.build), 'file': str(unity),
                            'command': f'{COMPILER} -std=c++17 -I{self.root / "src" / "lib"} -MD -MF x.d '
                                       f'-o {batch}.o -c {unity}'})
        (self.build / 'compile_commands.json').write_text(json.dumps(entries))

    def check(self, update=False):
        command = [sys.executable, str(CHECK), str(self.build), '--root', str(self.root),
                   '--record', str(self.record), '--jobs', '2']
        if update:
            command.append('--update')
        return subprocess.run(command, capture_output=True, text=True, timeout=300)


@unittest.skipIf(COMPILER is None, 'no C++ compiler')
class SourcesAloneCheckTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.tree = Tree(self.folder.name)
        self.base = {'src/lib/first.cpp': FIRST, 'src/lib/shared.h': SHARED,
                     'tests/borrowing_test.cpp': BORROWS}

    def tearDown(self):
        self.folder.cleanup()

    def test_a_source_that_borrows_an_include_from_its_batch_fails_named(self):
        self.tree.write({**self.base, 'src/lib/second.cpp': BORROWS})
        result = self.tree.check()
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn('src/lib/second.cpp does not compile on its own', result.stdout)
        self.assertNotIn('first.cpp does not', result.stdout)
        # Test sources are never built alone by anyone: they are not checked.
        self.assertNotIn('borrowing_test.cpp', result.stdout)

    def test_recorded_sources_are_passed_over_until_they_or_their_headers_change(self):
        self.tree.write({**self.base, 'src/lib/second.cpp': FIXED})
        first = self.tree.check(update=True)
        self.assertEqual(first.returncode, 0, first.stdout + first.stderr)
        self.assertIn('parsing 2 alone', first.stdout)
        again = self.tree.check()
        self.assertEqual(again.returncode, 0, again.stdout)
        self.assertIn('2 proven before; parsing 0 alone', again.stdout)
        # A header both reach changes: both are parsed again.
        self.tree.write({**self.base, 'src/lib/second.cpp': FIXED,
                         'src/lib/shared.h': SHARED + 'inline int other() { return 2; }\n'})
        self.assertIn('0 proven before; parsing 2 alone', self.tree.check().stdout)
        # A recorded source that loses its include is parsed again and fails.
        self.tree.write({**self.base, 'src/lib/second.cpp': FIXED})
        self.tree.check(update=True)
        self.tree.write({**self.base, 'src/lib/second.cpp': BORROWS})
        broken = self.tree.check()
        self.assertEqual(broken.returncode, 1, broken.stdout)
        self.assertIn('1 proven before; parsing 1 alone', broken.stdout)

    def test_a_header_reached_through_an_angled_include_is_followed(self):
        # second.cpp reaches its vector only through <inner.h>, an angled include of a
        # project header: when that header loses the include, second.cpp is parsed again.
        inner_with = '#pragma once\n#include <vector>\n'
        uses_inner = '#include <inner.h>\n' + BORROWS
        self.tree.write({**self.base, 'src/lib/inner.h': inner_with, 'src/lib/second.cpp': uses_inner})
        first = self.tree.check(update=True)
        self.assertEqual(first.returncode, 0, first.stdout + first.stderr)
        self.tree.write({**self.base, 'src/lib/inner.h': '#pragma once\n', 'src/lib/second.cpp': uses_inner})
        broken = self.tree.check()
        self.assertEqual(broken.returncode, 1, broken.stdout)
        self.assertIn('src/lib/second.cpp does not compile on its own', broken.stdout)


if __name__ == '__main__':
    unittest.main()
