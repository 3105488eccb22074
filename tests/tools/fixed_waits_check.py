#!/usr/bin/env python3
"""Checks that no test, and no self-check the tests run, waits a fixed time where the awaited
event can end the wait.

Reads the C++ under tests/ and src/app/diagnostics/, and the Python, Node, shell and CMake
files under tests/. Flags each spelling of a fixed wait:

  C++     QTest::qWait with a delay (qWait(0), one turn of the loop, passes), QThread's
          sleep, msleep and usleep, std::this_thread's sleep_for and sleep_until, POSIX
          sleep, usleep and nanosleep, a QTimer (singleShot or timeout) that quits an event
          loop, the self-checks' pump and pumpWhole (a fixed turn of the loop), a loop that
          only the clock ends, and an assertion on elapsed wall-clock time;
  Python  time.sleep, asyncio.sleep, and an assertion on elapsed wall-clock time;
  Node    a promise settled by setTimeout, timers/promises' setTimeout, a sleep or delay
          helper awaited, and an assertion on Date.now() or performance.now() differences;
  shell   sleep (in scripts, CMake and in the scripts C++ and Python tests write);
  any     a hang guard shorter than a minute, with a literal or a constant of the same file:
          C++     qWaitFor, qWaitForWindowActive and ...Exposed, QTRY_ (5 s unless
                  _WITH_TIMEOUT), QSignalSpy::wait (5 s when left out), QProcess' and the
                  sockets' waitFor... (30 s when left out; a QFuture's takes none), a
                  QDeadlineTimer, a HangGuard, tryAcquire, tryLock, waitForDone, wait_for
                  and wait_until, pumpUntil, the tests' waitFor...(done, ms) and
                  waitUntil(done, seconds) with their declared defaults, and a
                  `&& timer.elapsed() < ms` loop guard; a call's bound is read across lines;
          Python  timeout= (a parameter's default too), join, wait, settimeout, select and
                  `deadline = clock() + N`;
          Node    `Date.now() + N`, a rejecting setTimeout and `{ timeout: ms }`;
          shell   `timeout N`.

A wait that stays says its kind in a comment on its line, `wait: <kind>` (// or #), and the
check verifies it:
  hang guard        the line bounds a wait that ends on its event: it holds a duration of
                    at least a minute;
  lower bound       the line proves a time at least passed: it holds `>=` (or _GE(,
                    assertGreaterEqual), or, in shell, the timeout status 124;
  product time-out  the time is the product's own, handed to it by the test: not allowed
                    on a sleep, a settle or a pump, which hand nothing to anyone; under a
                    minute, the test asserts on the line that it runs out (EXPECT_FALSE,
                    failureOf, a deadline it spends with hasExpired on the next lines), since
                    a time the test waits through is one a busy machine reaches;
  poll              one slice of a loop that ends on its event: at most 100 ms, and a
                    loop holds it (`while`, `for`, `do`, or a condition awaited with
                    qWaitFor, waitFor..., waitUntil or pumpUntil, on its line or around
                    it), or every call of the function it is in; a loop that gives up in
                    less than a minute in all (its turns times the slice, or its clock's
                    bound, where its condition shows them) is a settle, unless the loop
                    says its own kind or is recorded;
  quiet             room for what must not come: an assertion that it did not come stands
                    on the line or within the ten after it, and it lasts 5 s at most.

The waits not yet turned into waits for their event are named, each with what it waits for,
in a record (`path | the line's code | what it waits for`, one a line): a recorded line
passes whatever its comment says, a new one fails, and a record line that no longer matches fails too, so the record
only shrinks.

Prints each offending line as path:line and exits 1 when there is one.
Usage: fixed_waits_check.py [source root] [--record FILE]  (the root holds tests/ and src/)
"""

import bisect
import math
import re
import sys
from pathlib import Path

from source_record import main, read_record, stale

HANG_GUARD_SECONDS = 60
POLL_SECONDS = 0.1
# Room for what must not come is short: a longer quiet is a sleep.
QUIET_SECONDS = 5

# The check and its own test hold the spellings as patterns and fixtures.
OWN = {'tests/tools/fixed_waits_check.py', 'tests/tools/fixed_waits_check_test.py'}

CPP = ('.cpp', '.h')
PYTHON = ('.py',)
NODE = ('.mjs', '.js', '.cjs')
SHELL = ('.sh', '.cmake')

# (pattern, what, sleep): `sleep` marks a spelling that only passes time, which a product
# time-out allowance cannot cover.
SHELL_SLEEP = (re.compile(r'(?:/usr)?/bin/sleep\b|(?:^|[\s;&|(\'"`{])sleep\s+[0-9.$"\']'),
               'a shell sleep (wait at a testing::FifoGate or for the event)', True)
CPP_WAITS = [
    (re.compile(r'\bqWait\s*\(\s*(?!0\s*\))'), 'QTest::qWait with a delay (wait for the event: QTRY_ or qWaitFor)',
     True),
    (re.compile(r'\bQThread::(?:u|m)?sleep\s*\('), 'QThread sleep (move a fake clock or wait for the event)', True),
    (re.compile(r'\bthis_thread::sleep_(?:for|until)\s*\('),
     'std::this_thread sleep (move a fake clock or wait for the event)', True),
    (re.compile(r'(?<![\w.>:])(?<!void )(?:::)?(?:usleep|nanosleep|sleep)\s*\('), 'a POSIX sleep (wait for the event)', True),
    (re.compile(r'\bsingleShot\s*\([^;]*(?:QEventLoop::quit|QEventLoop::exit|\bquit\b|\bexit\b)'),
     'a timer that ends an event loop: a settle (wait for the event)', True),
    (re.compile(r'QTimer::timeout[^;]*QEventLoop::(?:quit|exit)'),
     'a timer that ends an event loop: a settle (wait for the event)', True),
    (re.compile(r'(?<![\w.>])(?<!void )(?:ModuleDiagnostics::)?pump(?:Whole)?\s*\((?!\s*\))'),
     'a fixed turn of the event loop (pumpUntil the event, or settleForPicture)', True),
    (re.compile(r'\bwhile\s*\(\s*[\w.>-]+(?:\.|->)(?:elapsed|nsecsElapsed)\s*\(\s*\)\s*<\s*[^&|()]+(?:\([^&|()]*\))?\s*\)'),
     'a loop that only the clock ends: a settle (end it on the event, the clock only guarding)', True),
    (re.compile(r'\b(?:EXPECT|ASSERT)_(?:LT|LE|GT|GE)\s*\([^;]*(?:elapsed\(|nsecsElapsed\(|steady_clock::now|'
                r'msecsTo\(|currentMSecsSinceEpoch)'),
     'an assertion on elapsed wall-clock time (assert what load cannot change)', False),
    SHELL_SLEEP,
]
PYTHON_WAITS = [
    (re.compile(r'(?<![\w.])(?<!def )sleep\s*\(|\btime\.sleep\s*\('), 'time.sleep (wait for the event)', True),
    (re.compile(r'\basyncio\.sleep\s*\('), 'asyncio.sleep (wait for the event)', True),
    (re.compile(r'\bassert\w*\s*\([^#]*(?:time\.(?:time|monotonic|perf_counter)\s*\(\)\s*-)|'
                r'\bassert\s[^#]*time\.(?:time|monotonic|perf_counter)\s*\(\)\s*-'),
     'an assertion on elapsed wall-clock time (assert what load cannot change)', False),
    SHELL_SLEEP,
]
NODE_WAITS = [
    (re.compile(r'new\s+Promise\s*\([^;]*setTimeout\s*\(\s*(?:resolve|r|res|done)\b'),
     'a promise settled by setTimeout: a settle (wait for the event)', True),
    (re.compile(r'\bawait\s+(?:\w+\.)?(?:setTimeout|sleep|delay|wait)\s*\(\s*[\d\w]'),
     'an awaited timer: a settle (wait for the event)', True),
    (re.compile(r'(?:Date\.now|performance\.now)\s*\(\)\s*-\s*[\w.]+\s*[<>]'),
     'an assertion on elapsed wall-clock time (assert what load cannot change)', False),
    SHELL_SLEEP,
]
SHELL_WAITS = [SHELL_SLEEP]
WAITS = {'cpp': CPP_WAITS, 'python': PYTHON_WAITS, 'node': NODE_WAITS, 'shell': SHELL_WAITS}

NUMBER = r"(\d[\d']*(?:\.\d+)?)"
NAME = r'([A-Za-z_]\w*)'
VALUE = rf'(?:{NUMBER}|{NAME})'
# Hang guards on one line, each with the unit of a bare number (1 ms, 1000 s).
GUARDS = {
    'cpp': [
        # A loop that ends on its event, the clock guarding: `while (!done() && t.elapsed() < ms)`.
        (re.compile(rf'(?:&&|\|\|)\s*[\w.>-]+(?:\.|->)elapsed\s*\(\s*\)\s*<\s*{VALUE}'), 1e-3),
    ],
    'python': [
        (re.compile(rf'\bdeadline\w*\s*=\s*time\.\w+\(\)\s*\+\s*{VALUE}'), 1.0),
        # subprocess', queues', sockets' and threads' bounds, a parameter's default among them.
        (re.compile(rf'\btimeout\s*=\s*{VALUE}'), 1.0),
        (re.compile(rf'\.settimeout\s*\(\s*{VALUE}'), 1.0),
        (re.compile(rf'\.(?:join|wait)\s*\(\s*{VALUE}'), 1.0),
        (re.compile(rf'\bselect\.select\s*\([^#]*,\s*{VALUE}\s*\)'), 1.0),
    ],
    'node': [
        (re.compile(rf'setTimeout\s*\([^;]*reject[^;]*,\s*{VALUE}\s*\)'), 1e-3),
        (re.compile(rf'(?:Date\.now|performance\.now)\s*\(\)\s*\+\s*{VALUE}'), 1e-3),
        # child_process' `{ timeout: ms }`.
        (re.compile(rf'\btimeout\s*:\s*{VALUE}'), 1e-3),
    ],
    'shell': [
        (re.compile(rf'(?:^|[\s;&|(])timeout\s+(?:-\S+\s+)*{VALUE}'), 1.0),
    ],
}

# C++ calls that wait for their event under a bound given as an argument, read across lines:
# (the call, which argument is the bound: an index, 'last', 'duration' (the first argument
# written as a duration) or None (the call takes none), the bound when it is left out (None: no bound, or the helper's own default,
# which its declaration shows), the unit of a bare number).
QT_DEFAULT = 5.0  # QTest's and QSignalSpy's default time-out
IO_DEFAULT = 30.0  # QIODevice's, QProcess' and the sockets' waitFor… default
# The first entry a call's `(` matches judges it.
CALLS = [
    # A QFuture's waitForFinished() takes no bound: a HangGuard bounds it.
    (re.compile(r'(?i:future)\w*(?:\.|->)waitForFinished\s*\(\s*\)'), None, None, 1e-3),
    (re.compile(r'\bqWaitFor\s*\('), 1, QT_DEFAULT, 1e-3),
    (re.compile(r'\bqWaitForWindowActive\s*\('), 1, QT_DEFAULT, 1e-3),
    (re.compile(r'\bqWaitForWindowExposed\s*\('), 1, QT_DEFAULT, 1e-3),
    (re.compile(r'\bQTRY_\w+_WITH_TIMEOUT\s*\('), 'last', None, 1e-3),
    (re.compile(r'\bQTRY_(?!\w*_WITH_TIMEOUT\b)\w+\s*\('), None, QT_DEFAULT, 1e-3),
    (re.compile(r'(?<![\w.>])(?:\w+::)*pumpUntil\s*\('), 1, None, 1e-3),
    (re.compile(r'\b(?:spy|\w+Spy|\w+_spy)(?:\.|->)wait\s*\('), 0, QT_DEFAULT, 1e-3),
    (re.compile(r'(?:\.|->)waitFor(?:Finished|Started|ReadyRead|BytesWritten|Connected|Disconnected|'
                r'NewConnection)\s*\('), 0, IO_DEFAULT, 1e-3),
    (re.compile(r'(?:\.|->)waitForDone\s*\('), 0, None, 1e-3),
    (re.compile(r'(?:\.|->)tryLock\s*\('), 0, None, 1e-3),
    (re.compile(r'(?:\.|->)tryAcquire\s*\('), 1, None, 1e-3),
    (re.compile(r'(?:\.|->)wait_(?:for|until)\s*\('), 'duration', None, 1e-3),
    (re.compile(r'\bQDeadlineTimer\s*(?:\w+\s*)?[({](?!\s*[)}])'), 0, None, 1e-3),
    (re.compile(r'\bHangGuard\s+\w+\s*[({]'), 1, None, 1e-3),
    # The tests' own helpers: `waitFor…(done, ms)` and `waitUntil(done, seconds)`.
    (re.compile(r'(?<![.>\w])\w*[wW]aitFor\w*\s*\('), 'last', None, 1e-3),
    (re.compile(r'(?<![.>\w])(?:\w+::)?waitUntil\s*\('), 'last', None, 1.0),
]

ALLOWANCE = re.compile(r'(?://|#)\s*wait:\s*([a-z -]+?)\s*(?::|$|\(|,|;|\.)')
KINDS = ('hang guard', 'lower bound', 'product time-out', 'poll', 'quiet')
UNITS = {'ms': 1e-3, 's': 1.0, 'min': 60.0, 'h': 3600.0, 'us': 1e-6, 'ns': 1e-9}
CHRONO = {'nanoseconds': 1e-9, 'microseconds': 1e-6, 'milliseconds': 1e-3, 'seconds': 1.0, 'minutes': 60.0,
          'hours': 3600.0}


def language(path):
    if path.suffix in CPP:
        return 'cpp'
    if path.suffix in PYTHON:
        return 'python'
    if path.suffix in NODE:
        return 'node'
    if path.suffix in SHELL or path.name == 'CMakeLists.txt':
        return 'shell'
    return None


def code_of(line, kind):
    """The line without its trailing comment (a naive cut: a marker inside a string cuts too)."""
    if kind in ('cpp', 'node'):
        cut = re.search(r'(?<![:"\'\w])//', line)
        return line[:cut.start()] if cut else line
    cut = re.search(r'(?:^|\s)#', line)
    return line[:cut.start()] if cut else line


def number(text):
    return float(text.replace("'", ''))


def seconds_in(text, bare):
    """Every duration written in `text`, in seconds; a number without a unit counts `bare`."""
    found = []
    for match in re.finditer(rf'\b(?:std::chrono::)?(\w+)\s*[({{]\s*{NUMBER}\s*[)}}]', text):
        if match.group(1) in CHRONO:
            found.append(number(match.group(2)) * CHRONO[match.group(1)])
    for match in re.finditer(rf'(?<![\w.]){NUMBER}(ms|s|min|h|us|ns)\b', text):
        found.append(number(match.group(1)) * UNITS[match.group(2)])
    return found


def constants(text, kind):
    """Names given a duration in the file, in seconds: `kGuard = 60s`, `HANG_GUARD = 120`."""
    bare = 1e-3 if kind in ('cpp', 'node') else 1.0
    values = {}
    # An assignment or a brace, not a comparison (`bound == 20s`).
    for match in re.finditer(rf'\b{NAME}\s*(?:=(?!=)|\{{)\s*([^;\n]+)', text):
        name, value = match.group(1), match.group(2)
        durations = seconds_in(value, bare)
        if durations:
            values[name] = durations[0]
            continue
        plain = re.match(rf'\s*{NUMBER}\s*[;}}\n]?\s*$', value)
        if plain:
            scale = bare
            if kind == 'cpp' and re.search(r'(?:Seconds|Secs|Sec|S)$', name) and not name.endswith('Ms'):
                scale = 1.0
            values[name] = number(plain.group(1)) * scale
    return values


def value_seconds(match, scale, names):
    literal, name = match.group(1), match.group(2) if match.lastindex and match.lastindex >= 2 else None
    tail = match.string[match.end():match.end() + 6]
    if literal is not None:
        unit = re.match(r'(ms|s|min|h|us|ns)\b', tail)
        return number(literal) * (UNITS[unit.group(1)] if unit else scale)
    if name in CHRONO:
        inner = re.match(rf'\s*[({{]\s*{NUMBER}', tail + match.string[match.end() + 6:match.end() + 30])
        return number(inner.group(1)) * CHRONO[name] if inner else None
    return names.get(name)


def durations_on(code, kind, names, called=()):
    bare = 1e-3 if kind in ('cpp', 'node') else 1.0
    found = seconds_in(code, bare)
    # The plain numbers a sleep or a timer is given, in the language's unit.
    for match in re.finditer(r"(?<![\w.'])(\d[\d']*(?:\.\d+)?)(?![\w.'(])", code):
        found.append(number(match.group(1)) * bare)
    for name, value in names.items():
        if re.search(rf'\b{re.escape(name)}\b', code):
            found.append(value)
    for pattern, scale in GUARDS[kind]:
        for match in pattern.finditer(code):
            value = value_seconds(match, scale, names)
            if value is not None:
                found.append(value)
    return found + [value for value in called if value != math.inf]


def arguments_at(code, start):
    """The arguments of the call whose `(` is at `start`, each as (its text, its offset), read
    across lines and through nested brackets; None when the call does not close."""
    depth, begin, found = 0, start + 1, []
    for at in range(start, min(len(code), start + 4000)):
        char = code[at]
        if char in '([{':
            depth += 1
        elif char in ')]}':
            depth -= 1
            if depth == 0:
                if code[begin:at].strip() or found:
                    found.append((code[begin:at], begin))
                return found
        elif char == ',' and depth == 1:
            found.append((code[begin:at], begin))
            begin = at + 1
    return None


def bound_of(argument, scale, names, durations_only=False):
    """The bound an argument gives, in seconds: math.inf for none (-1, Forever), None when the
    text does not show it. A parameter's default (`int ms = 60000`) is its bound."""
    text = argument.strip()
    default = re.search(r'(?<![=!<>])=(?!=)\s*(.+)$', text)
    if default:
        text = default.group(1).strip()
    text = re.sub(r'^(?:std::)?chrono::', '', text.replace('std::chrono::', ''))
    if re.fullmatch(r'-1|(?:QDeadlineTimer::)?Forever', text):
        return None if durations_only else math.inf
    unit = re.fullmatch(rf'{NUMBER}(ms|s|min|h|us|ns)?', text)
    if unit:
        if unit.group(2):
            return number(unit.group(1)) * UNITS[unit.group(2)]
        return None if durations_only else number(unit.group(1)) * scale
    chrono = re.fullmatch(rf'(\w+)\s*[({{]\s*{NUMBER}\s*[)}}]', text)
    if chrono and chrono.group(1) in CHRONO:
        return number(chrono.group(2)) * CHRONO[chrono.group(1)]
    if re.fullmatch(NAME, text):
        return names.get(text)
    return None


def call_bounds(code_lines, names):
    """{line index: [bound in seconds]} of the C++ calls that wait under a bound they are given
    or that is their default; the line is the bound's own, or the call's when it is left out."""
    code = '\n'.join(code_lines)
    starts = [0]
    for line in code_lines:
        starts.append(starts[-1] + len(line) + 1)

    def line_at(offset):
        return bisect.bisect_right(starts, offset) - 1

    found, taken = {}, set()
    for pattern, which, default, scale in CALLS:
        for match in pattern.finditer(code):
            opening = code.rindex('(', match.start(), match.end())
            if opening in taken:
                continue
            taken.add(opening)
            arguments = arguments_at(code, opening)
            if arguments is None:
                continue
            bound, at = None, match.start()
            if which is None:
                bound = default
            elif which == 'duration':
                for text, offset in arguments:
                    if (bound := bound_of(text, scale, names, durations_only=True)) is not None:
                        at = offset + len(text) - len(text.lstrip())
                        break
            else:
                index = len(arguments) - 1 if which == 'last' else which
                if 0 <= index < len(arguments) and (which != 'last' or index > 0):
                    text, offset = arguments[index]
                    bound = bound_of(text, scale, names)
                    at = offset + len(text) - len(text.lstrip())
                elif index >= len(arguments):
                    bound = default
            # A bound of nothing waits for nothing: a look, not a wait.
            if bound is not None and bound > 0:
                found.setdefault(line_at(at), []).append(bound)
    return found


LOOP = re.compile(r'^\s*(?:\}\s*)?(?:while|for|do|until)\b|\b(?:\w*[wW]ait(?:For|Until)\w*|pumpUntil)\s*\(')


def indent(line):
    return len(line) - len(line.lstrip())


def enclosing(lines, index, reach=60):
    """The lines that open the blocks holding line `index`, innermost first (by indentation)."""
    found, depth = [], indent(lines[index])
    for at in range(index - 1, max(-1, index - reach), -1):
        line = lines[at]
        if line.strip() and indent(line) < depth:
            found.append(at)
            depth = indent(line)
            if depth == 0:
                break
    return found


def in_loop(lines, index, kind, calls=True):
    """Whether a loop holds line `index`: on the line, in a block that holds it, or around
    every call of the function it is in (a helper that takes one slice for its callers)."""
    holders = [index] + enclosing(lines, index)
    if any(LOOP.search(code_of(lines[at], kind)) for at in holders):
        return True
    header = re.search(r'(\w+)\s*\(', lines[holders[-1]]) if calls and indent(lines[holders[-1]]) == 0 else None
    if not header:
        return False
    uses = [at for at, line in enumerate(lines)
            if at != holders[-1] and re.search(rf'\b{re.escape(header.group(1))}\s*\(', code_of(line, kind))]
    return bool(uses) and all(in_loop(lines, at, kind, calls=False) for at in uses)


LOOP_HEADER = re.compile(r'^\s*(?:\}\s*)?(?:while|for|do|until)\b')
LOOP_CALL = re.compile(r'\b(?:\w*[wW]ait(?:For|Until)\w*|pumpUntil)\s*\(')
# A loop's turns: `for (int i = 0; i < N; ++i)`, `for _ in range(N)`, `[ "$tries" -lt N ]`.
COUNTERS = {
    'cpp': re.compile(r"\bfor\s*\([^;]*;\s*\w+\s*<(=?)\s*(?:(\d[\d']*)|([A-Za-z_]\w*))"),
    'node': re.compile(r"\bfor\s*\([^;]*;\s*\w+\s*<(=?)\s*(?:(\d[\d']*)|([A-Za-z_]\w*))"),
    'python': re.compile(r"\bfor\s+\w+\s+in\s+range\(()\s*(?:(\d+)|([A-Za-z_]\w*))\s*\)"),
    'shell': re.compile(r'-l([te])\s+"?(?:(\d+)|\$\{?([A-Za-z_]\w*))'),
}
# A loop's clock: (the condition, the unit of a bare number, the statement that sets the named
# deadline, where the condition names one).
CLOCKS = {
    'cpp': [
        (re.compile(rf'(?:\.|->)elapsed\s*\(\s*\)\s*<=?\s*{VALUE}'), 1e-3, None),
        (re.compile(rf'(?:\.|->)nsecsElapsed\s*\(\s*\)\s*<=?\s*{VALUE}'), 1e-9, None),
        (re.compile(r'!\s*([A-Za-z_]\w*)(?:\.|->)hasExpired\s*\(\s*\)'), 1e-3,
         r'\bQDeadlineTimer\s+{name}\s*[({{]\s*(.+?)\s*[)}}]\s*;'),
        (re.compile(r'currentMSecsSinceEpoch\s*\(\s*\)\s*<=?\s*([A-Za-z_]\w*)'), 1e-3,
         r'\b{name}\s*=\s*[^;]*currentMSecsSinceEpoch\s*\(\s*\)\s*\+\s*(.+?)\s*;'),
    ],
    'python': [
        (re.compile(r'time\.\w+\s*\(\s*\)\s*<=?\s*([A-Za-z_]\w*)'), 1.0,
         r'\b{name}\s*=\s*time\.\w+\s*\(\s*\)\s*\+\s*(.+?)\s*(?:#|$)'),
    ],
    'node': [
        (re.compile(r'(?:Date|performance)\.now\s*\(\s*\)\s*<=?\s*([A-Za-z_]\w*)'), 1e-3,
         r'\b{name}\s*=\s*(?:Date|performance)\.now\s*\(\s*\)\s*\+\s*(.+?)\s*;'),
    ],
    'shell': [],
}


def holding_loop(lines, index, kind):
    """The line of the loop statement that holds line `index` (the line itself or a block
    around it), or None when a call that waits for its event holds it first, or nothing does."""
    for at in [index] + enclosing(lines, index):
        code = code_of(lines[at], kind)
        if LOOP_HEADER.search(code):
            return at
        if LOOP_CALL.search(code):
            return None
    return None


def loop_condition(lines, at, kind):
    """The text of the loop's condition: its header, and a do loop's closing `} while (...)`."""
    text = code_of(lines[at], kind)
    for follow in range(at + 1, min(len(lines), at + 3)):
        if text.count('(') <= text.count(')'):
            break
        text += ' ' + code_of(lines[follow], kind)
    if re.match(r'^\s*do\b', text):
        for close in range(at + 1, min(len(lines), at + 200)):
            line = code_of(lines[close], kind)
            if indent(line) == indent(lines[at]) and re.match(r'^\s*\}\s*while\b', line):
                return text + ' ' + line, close
    return text, at


def count_of(literal, name, text):
    if literal is not None:
        return number(literal)
    assigned = re.search(rf"\b{re.escape(name)}\s*(?:=|\{{)\s*(\d[\d']*)\s*[;}},)\n]", text)
    return number(assigned.group(1)) if assigned else None


def loop_seconds(condition, lines, at, kind, names, text, slice_seconds):
    """How long the loop may last in all, in seconds, where its condition shows it: its turns
    times the slice, or its clock's bound; None when it does not."""
    counter = COUNTERS[kind].search(condition)
    if counter and slice_seconds:
        turns = count_of(counter.group(2), counter.group(3), text)
        if turns is not None:
            return (turns + (1 if counter.group(1) in ('=', 'e') else 0)) * slice_seconds
    bare = 1e-3 if kind in ('cpp', 'node') else 1.0
    for pattern, scale, setter in CLOCKS[kind]:
        match = pattern.search(condition)
        if not match:
            continue
        if setter is None:
            value = value_seconds(match, scale, names)
            # A constant read in the file's own unit; a count of nanoseconds is no count of ms.
            if value is not None and match.group(1) is None and scale != bare:
                value = value / bare * scale
            return value
        setting = re.compile(setter.format(name=re.escape(match.group(1))))
        for before in range(at, max(-1, at - 40), -1):
            found = setting.search(code_of(lines[before], kind))
            if found:
                durations = seconds_in(found.group(1), scale)
                if durations:
                    return durations[0]
                plain = re.fullmatch(NUMBER, found.group(1).strip())
                if plain:
                    return number(plain.group(1)) * scale
                named = re.fullmatch(NAME, found.group(1).strip())
                return names.get(named.group(1)) if named else None
        return None
    return None


RUNS_OUT = re.compile(r'\b(?:EXPECT_FALSE|ASSERT_FALSE|failureOf|assertFalse|assertRaises|hasExpired|TimeoutExpired|'
                      r'rejects)\b')


def allowance_error(kind_name, code, lines, index, kind, names, sleep, called=(), declared=lambda at: False,
                    text=''):
    """Why the allowance does not hold for the line, or None when it does."""
    if kind_name not in KINDS:
        return f'an allowance of no known kind ("{kind_name}"; one of: {", ".join(KINDS)})'
    durations = durations_on(code, kind, names, called)
    if kind_name == 'hang guard':
        if not durations or max(durations) < HANG_GUARD_SECONDS:
            return 'a hang guard of less than a minute (or of no duration the line shows)'
        if sleep and min(durations) < HANG_GUARD_SECONDS:
            return 'a hang guard that sleeps: a sleep is not a guard'
    elif kind_name == 'lower bound':
        near = code + ' ' + (' '.join(lines[max(0, index - 1):index + 2]) if kind == 'shell' else '')
        if not re.search(r'>=|_GE\s*\(|assertGreaterEqual|\b124\b', near):
            return 'a lower bound without a `>=`'
    elif kind_name == 'product time-out':
        if sleep:
            return 'a product time-out on a sleep or a settle, which hands no time to the product'
        # Under a minute, a time the test waits through is a race with a busy machine: the
        # test asserts on the line (or the few after) that it runs out, or hands a minute.
        runs_out = RUNS_OUT.search(code)
        declared_here = re.search(r'\b([A-Za-z_]\w*)\s*[({=][^;]*;?\s*$', code)
        if not runs_out and declared_here:
            # A deadline the test makes and then runs out: `QDeadlineTimer busy(30ms);` and
            # `while (!busy.hasExpired())` after it.
            spent = re.compile(rf'\b{re.escape(declared_here.group(1))}(?:\.|->)hasExpired\b')
            runs_out = any(spent.search(code_of(line, kind)) for line in lines[index + 1:index + 4])
        if any(value < HANG_GUARD_SECONDS for value in durations) and not runs_out:
            return ('a product time-out of less than a minute that the test waits through (a busy machine '
                    'reaches it): hand the product a minute or more, or assert that it runs out')
    elif kind_name == 'poll':
        if not durations or max(durations) > POLL_SECONDS:
            return 'a poll slice longer than 100 ms (or of no duration the line shows)'
        if not in_loop(lines, index, kind):
            return 'a poll slice outside a loop (no loop holds it, nor every call of the function it is in)'
        # A loop that gives up before a minute is a settle with an early way out.
        at = holding_loop(lines, index, kind)
        if at is not None and not declared(at):
            condition, closing = loop_condition(lines, at, kind)
            if not declared(closing):
                whole = loop_seconds(condition, lines, at, kind, names, text, max(durations))
                if whole is not None and whole < HANG_GUARD_SECONDS:
                    return ('a poll loop of less than a minute in all: a settle (end it on its event under a '
                            'guard of a minute or more, or say what it is)')
    elif kind_name == 'quiet':
        # The assertion may hold the wait itself: EXPECT_FALSE(child.waitForFinished(300)).
        after = code + ' ' + ' '.join(lines[index + 1:index + 11])
        if not re.search(r'\b(?:require|EXPECT_\w+|ASSERT_\w+|assert\w*|self\.assert\w*|test)\b', after):
            return 'room for what must not come, without the assertion that it did not come'
        if durations and max(durations) > QUIET_SECONDS:
            return f'a quiet of more than {QUIET_SECONDS} s: room for what must not come is short, a longer one is a sleep'
    return None


def file_offences(path, shown, kind, record, used):
    text = path.read_text(encoding='utf-8', errors='replace')
    names = constants(text, kind)
    lines = text.splitlines()
    codes = [code_of(line, kind) for line in lines]
    called = call_bounds(codes, names) if kind == 'cpp' else {}

    def declared(at):
        # A loop that says its own kind, or that the record names, is judged as that.
        return bool(ALLOWANCE.search(lines[at][len(codes[at]):])) or (shown, codes[at].strip()) in record

    found = []
    for index, line in enumerate(lines):
        code = codes[index]
        if not code.strip():
            continue
        hits = [(what, sleep) for pattern, what, sleep in WAITS[kind] if pattern.search(code)]
        bounds = [value for pattern, scale in GUARDS[kind] for match in pattern.finditer(code)
                  if (value := value_seconds(match, scale, names)) is not None] + called.get(index, [])
        if not hits and any(value < HANG_GUARD_SECONDS for value in bounds):
            hits.append(('a hang guard of less than a minute (let the event end the wait; guard it with a minute '
                         'or more)', False))
        if not hits:
            continue
        # A recorded line is a wait still to turn, whatever kind its comment claims.
        if (shown, code.strip()) in record:
            used.add((shown, code.strip()))
            continue
        allowed = ALLOWANCE.search(line[len(code):])
        for what, sleep in hits:
            if not allowed:
                found.append(f'{shown}:{index + 1}: {what}')
                continue
            error = allowance_error(allowed.group(1).strip(), code, lines, index, kind, names, sleep,
                                    called.get(index, []), declared, text)
            if error:
                found.append(f'{shown}:{index + 1}: {error}')
    return found


def offences(root, record_path=None):
    root = Path(root)
    record = read_record(record_path, 'what it waits for')
    used = set()
    found = []
    for folder in (root / 'tests', root / 'src' / 'app' / 'diagnostics'):
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob('*')):
            if not path.is_file():
                continue
            shown = path.relative_to(root).as_posix()
            kind = language(path)
            if kind is None or shown in OWN or (folder.name == 'diagnostics' and kind != 'cpp'):
                continue
            found += file_offences(path, shown, kind, record, used)
    found += stale(record, used, 'wait')
    return found


def summary(count):
    return (f'{count} fixed wait(s); let the event end each one, or say its kind on its line: '
            f'"wait: <{"|".join(KINDS)}>"')


if __name__ == '__main__':
    sys.exit(main(offences, summary))
