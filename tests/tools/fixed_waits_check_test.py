#!/usr/bin/env python3
"""Runs fixed_waits_check.py on small trees: each spelling of a fixed wait it claims to catch,
in C++ tests and self-checks, Python, Node, shell and CMake, fails with its file and line;
waits that end on their event pass; an allowance passes only when its kind holds on its line;
the record lets a named line pass and fails once that line is gone.

The trees' files are in tests/fixtures/fixed_waits/cases.txt, kept as text so that no line
of this test reads as a wait of its own."""

import importlib.util
import re
import tempfile
import unittest
from pathlib import Path

from source_record import run_check

CHECK = Path(__file__).with_name('fixed_waits_check.py')
SPEC = importlib.util.spec_from_file_location('fixed_waits_check', CHECK)
check = importlib.util.module_from_spec(SPEC)
SPEC.loader.exec_module(check)
NEVER = re.compile(r'(?!)')
CASES = Path(__file__).parents[1] / 'fixtures' / 'fixed_waits' / 'cases.txt'
GROUP = re.compile(r'^\[([a-z_]+)\]$')


def read_cases():
    """{group: [case]}, where a case is {path: text} in the order written."""
    groups = {}
    case, path = None, None
    for line in CASES.read_text(encoding='utf-8').splitlines():
        header = GROUP.match(line)
        if header:
            case = None
            groups[header.group(1)] = []
        elif line == '--':
            case = None
        elif line.startswith('== '):
            if case is None:
                case = {}
                groups[list(groups)[-1]].append(case)
            path = line[3:]
            case[path] = ''
        elif case is not None:
            case[path] += line + '\n'
    return groups


CASE_GROUPS = read_cases()


def only(group):
    (case,) = CASE_GROUPS[group]
    return case


def run(files, record=None):
    return run_check(CHECK, files, 'tests', record)


class FixedWaitsCheckTest(unittest.TestCase):
    def test_each_spelling_fails_where_it_stands(self):
        self.assertGreater(len(CASE_GROUPS['caught']), 50)
        for case in CASE_GROUPS['caught']:
            ((name, text),) = case.items()
            with self.subTest(name=name, text=text):
                # Behind a first line of its own, the case's last line is the one named.
                line = text.count('\n') + 1
                status, out = run({name: 'int x;\n' + text})
                self.assertEqual(status, 1, out)
                self.assertIn(f'{name}:{line}:', out)

    def test_waits_that_end_on_their_event_pass(self):
        self.assertEqual(run(only('ends_on_event')), (0, ''))

    def test_an_allowance_passes_where_its_kind_holds(self):
        self.assertEqual(run(only('allowed')), (0, ''))

    def test_the_record_passes_a_named_wait_and_fails_once_it_is_gone(self):
        files = only('recorded')
        ((name, text),) = files.items()
        wait = text.splitlines()[-1].strip()
        named = f'{name} | {wait} | the view before its capture\n'
        self.assertEqual(run(files, '# waits still to turn\n' + named), (0, ''))
        status, out = run({name: 'int x;\n'}, named)
        self.assertEqual(status, 1)
        self.assertIn('no longer there', out)
        status, out = run(files, f'{name} | {wait}\n')
        self.assertNotEqual(status, 0)

    def test_a_do_loop_is_judged_by_its_closing_condition(self):
        # Its slice stands above the clock that ends it: 300 ms in all, a settle.
        status, out = run(only('do_loop'))
        self.assertEqual(status, 1)
        self.assertIn('tests/app/m_test.cpp:2: a poll loop of less than a minute', out)

    def test_each_spelling_the_check_knows_is_shown_by_a_case(self):
        # Taking any one entry out of the check's tables changes what some case reports, so no
        # spelling the check claims goes without a case of its own.
        cases = [{name: 'int x;\n' + text for name, text in case.items()} for case in CASE_GROUPS['caught']]
        cases += [only(group) for group in ('ends_on_event', 'allowed', 'do_loop')]
        with tempfile.TemporaryDirectory() as folder:
            roots = []
            for number, case in enumerate(cases):
                root = Path(folder, str(number))
                (root / 'tests').mkdir(parents=True)
                for name, text in case.items():
                    (root / name).parent.mkdir(parents=True, exist_ok=True)
                    (root / name).write_text(text, encoding='utf-8')
                roots.append(root)

            def reports():
                return [check.offences(root) for root in roots]

            everything = reports()
            lists = [(f'WAITS[{kind}]', table) for kind, table in check.WAITS.items()]
            lists += [(f'GUARDS[{kind}]', table) for kind, table in check.GUARDS.items()]
            lists += [(f'CLOCKS[{kind}]', table) for kind, table in check.CLOCKS.items()]
            lists.append(('CALLS', check.CALLS))
            for label, table in lists:
                for at in range(len(table)):
                    entry = table.pop(at)
                    try:
                        without = reports()
                    finally:
                        table.insert(at, entry)
                    with self.subTest(table=label, entry=entry[0].pattern):
                        self.assertNotEqual(without, everything)
            for kind in list(check.COUNTERS):
                pattern = check.COUNTERS[kind]
                check.COUNTERS[kind] = NEVER
                try:
                    without = reports()
                finally:
                    check.COUNTERS[kind] = pattern
                with self.subTest(table=f'COUNTERS[{kind}]'):
                    self.assertNotEqual(without, everything)

    def test_only_the_tests_and_the_self_checks_are_read(self):
        self.assertEqual(run(only('not_read')), (0, ''))


if __name__ == '__main__':
    unittest.main()
