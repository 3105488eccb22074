#!/usr/bin/env python3
"""Checks that no product timer runs on the real clock where a test would meet it.

Reads the C++ under src/ (comments, strings and preprocessor lines left out, a call read
across its lines) and flags each timer that counts real time on its own:

  a timer object       a QTimer, QChronoTimer, QBasicTimer or QTimeLine made as a member
                       or a local (`QTimer m_tick;`), with `new`, or with make_unique or
                       make_shared; a pointer, a reference, a forward declaration and an
                       #include make none;
  a delayed call       QTimer::singleShot and QChronoTimer::singleShot, QObject::startTimer,
                       and startTimer( in a class that takes timerEvent (the file or its
                       .h/.cpp sibling overrides it), each unless its delay is a literal zero
                       (0, 0ms, milliseconds(0)): one turn of the event loop, no time at all.
                       A method that is only named startTimer (the focus timer's) is none.

The timer sources themselves (SOURCES) are where real timers belong and are not read. A
model's waits come from the TimerSource its environment hands it, so a test decides when
they fire. A timer that stays says its kind in a comment on its line, or on a comment line
just above it, `// timer: <kind>`, and the check verifies what it cheaply can:
  paint       a repaint pace, whose slot only calls update() or steps a drawn phase: under
              src/app/views or src/app/ui, in a class that repaints (update() or repaint()
              in the file or its sibling);
  peer        bounds a real child process or peer, whose time is the real clock (a kill
              grace, a socket that never answers): the timer's statement names a process,
              a socket, a peer or a kill;
  diagnostic  a self-check's own run, measured on the real clock on purpose: under
              src/app/diagnostics;
  app         the running program's own start-up, fallback and capture bounds, met only
              by tests that run the real program: under src/app/shell.
A mark with no timer on its line (or, on a comment line, the next) fails too.

The timers not yet taken from a TimerSource are named, each with what it is, in a record
(`path | the line's code | what it is`, one a line): a recorded line passes whatever its
comment says, a new timer fails, and a record line that no longer matches fails too, so the
record only shrinks.

Prints each offending line as path:line and exits 1 when there is one.
Usage: timers_check.py [source root] [--record FILE]  (the root holds src/)
"""

import bisect
import re
import sys
from pathlib import Path

from source_record import main, read_record, stale

# The real timers behind TimerSource: the one place the real clock is meant to be.
SOURCES = {
    'src/core/foundation/timer_source.h',
    'src/app/platform/qt_timer_source.h',
    'src/app/platform/qt_timer_source.cpp',
    'src/core/foundation/wall_clock_timer.h',
    'src/core/foundation/wall_clock_timer.cpp',
    'src/core/foundation/boot_timer.h',
    'src/core/foundation/boot_timer.cpp',
}
CPP = ('.cpp', '.h')

# The classes whose objects count real time; (spelling of a made object, what it is).
CLASSES = ['QTimer', 'QChronoTimer', 'QBasicTimer', 'QTimeLine']
MADE = [
    (r'\bnew\s+{cls}\b', 'a {cls} made with new'),
    (r'\bmake_(?:unique|shared)\s*<\s*{cls}\s*>', 'a {cls} made with make_unique or make_shared'),
    # `QTimer m_tick;`, `QTimer timer(this);`, `QTimer m_deadline{this};`.
    (r'\b{cls}\s+[A-Za-z_]\w*\s*[;{{(=]', 'a {cls} object'),
]
# Calls whose first argument is a delay: (the call, what it is, whether it is QObject's only
# where the class takes timerEvent).
DELAYED = [
    (re.compile(r'\b(?:QTimer|QChronoTimer)::singleShot\s*\('), 'a one-shot timer with a delay', False),
    (re.compile(r'\bQObject::startTimer\s*\('), "QObject's timer", False),
    (re.compile(r'(?:(?<![\w.>:])|(?<=\bthis->))startTimer\s*\('), "QObject's timer (the class takes timerEvent)",
     True),
]
ZERO = re.compile(r"0|0(?:ms|s|us|ns)|(?:std::)?(?:chrono::)?(?:milli|micro|nano)?seconds\s*[({]\s*0\s*[)}]")
TIMER_EVENT = re.compile(r'\btimerEvent\s*\(')
REPAINTS = re.compile(r'\b(?:update|repaint)\s*\(\s*\)')
PEER = re.compile(r'(?i)process|socket|peer|kill')

MARK = re.compile(r'//\s*timer:\s*([a-z][a-z -]*?)\s*(?::|$|\(|,|;|\.)')
# kind: (where it may stand, why not elsewhere)
KINDS = {
    'paint': (re.compile(r'^src/app/(?:views|ui)/'), 'a paint pace outside src/app/views and src/app/ui'),
    'peer': (re.compile(r'^src/'), ''),
    'diagnostic': (re.compile(r'^src/app/diagnostics/'), 'a diagnostic timer outside src/app/diagnostics'),
    'app': (re.compile(r'^src/app/shell/'), "an app bound outside src/app/shell"),
}


# Comments, raw strings, strings, character literals (not a digit separator) and
# preprocessor lines, with their continuations.
UNCODE = re.compile(r'//[^\n]*|/\*.*?\*/|(?<!\w)R"([^(\s]{0,16})\(.*?\)\1"|"(?:[^"\\\n]|\\.)*"|'
                    r"(?<!\w)'(?:[^'\\\n]|\\.)*'|^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", re.S | re.M)


def blank(text):
    """The code with comments, literals and preprocessor lines blanked out; newlines stay, so
    offsets and line numbers do too."""
    return UNCODE.sub(lambda match: re.sub(r'[^\n]', ' ', match.group(0)), text)


def first_argument(code, opening):
    """The text of the first argument of the call whose `(` is at `opening`, read across
    lines and through nested brackets; None when the call does not close."""
    depth = 0
    for at in range(opening, min(len(code), opening + 4000)):
        char = code[at]
        if char in '([{':
            depth += 1
        elif char in ')]}':
            depth -= 1
            if depth == 0:
                return code[opening + 1:at]
        elif char == ',' and depth == 1:
            return code[opening + 1:at]
    return None


def statement_at(code, start):
    """The statement from `start` to its `;` (a lambda's body included), for the peer rule."""
    depth = 0
    for at in range(start, min(len(code), start + 4000)):
        char = code[at]
        if char in '([{':
            depth += 1
        elif char in ')]}':
            depth -= 1
            if depth < 0:
                return code[start:at]
        elif char == ';' and depth == 0:
            return code[start:at]
    return code[start:start + 4000]


def sibling_text(path):
    for suffix in CPP:
        other = path.with_suffix(suffix)
        if other != path and other.is_file():
            return other.read_text(encoding='utf-8', errors='replace')
    return ''


def timers_in(path):
    """[(line index, what it is, its statement)] of the real-clock timers in a file."""
    text = path.read_text(encoding='utf-8', errors='replace')
    # Every spelling names a Timer or a TimeLine: a file with neither holds none.
    if 'Timer' not in text and 'TimeLine' not in text:
        return text, []
    code = blank(text)
    starts = [0]
    for line in code.split('\n'):
        starts.append(starts[-1] + len(line) + 1)
    sibling = None
    found = {}
    for cls in CLASSES:
        for spelling, what in MADE:
            for match in re.finditer(spelling.format(cls=cls), code):
                line = bisect.bisect_right(starts, match.start()) - 1
                found.setdefault(line, (what.format(cls=cls), statement_at(code, match.start())))
    for pattern, what, needs_timer_event in DELAYED:
        for match in pattern.finditer(code):
            if needs_timer_event:
                if sibling is None:
                    sibling = blank(sibling_text(path))
                if not (TIMER_EVENT.search(code) or TIMER_EVENT.search(sibling)):
                    continue
            argument = first_argument(code, match.end() - 1)
            if argument is not None and ZERO.fullmatch(argument.strip()):
                continue
            line = bisect.bisect_right(starts, match.start()) - 1
            found.setdefault(line, (what, statement_at(code, match.start())))
    return text, [(line, what, statement) for line, (what, statement) in sorted(found.items())]


def mark_of(lines, index):
    """The kind a timer's line names: on the line, or on a comment line just above it."""
    mark = MARK.search(lines[index])
    if not mark and index > 0 and lines[index - 1].lstrip().startswith('//'):
        mark = MARK.search(lines[index - 1])
    return mark.group(1).strip() if mark else None


def mark_error(kind, shown, path, text, statement):
    if kind not in KINDS:
        return f'a timer of no known kind ("{kind}"; one of: {", ".join(KINDS)})'
    where, elsewhere = KINDS[kind]
    if not where.search(shown):
        return elsewhere
    if kind == 'paint' and not (REPAINTS.search(blank(text)) or REPAINTS.search(blank(sibling_text(path)))):
        return 'a paint pace in a class that never repaints (no update() or repaint())'
    if kind == 'peer' and not PEER.search(statement):
        return 'a peer bound whose statement names no process, socket, peer or kill'
    return None


def code_of(line):
    cut = re.search(r'(?<![:"\'\w])//', line)
    return (line[:cut.start()] if cut else line).strip()


def file_offences(path, shown, record, used):
    text, timers = timers_in(path)
    lines = text.splitlines()
    found, marked = [], set()
    for index, what, statement in timers:
        marked.add(index)
        if index > 0 and lines[index - 1].lstrip().startswith('//'):
            marked.add(index - 1)
        key = (shown, code_of(lines[index]))
        if key in record:
            used.add(key)
            continue
        kind = mark_of(lines, index)
        if kind is None:
            found.append(f'{shown}:{index + 1}: {what} on the real clock (take it from a TimerSource, '
                         f'or say its kind)')
            continue
        error = mark_error(kind, shown, path, text, statement)
        if error:
            found.append(f'{shown}:{index + 1}: {error}')
    for index, line in enumerate(lines):
        if MARK.search(line) and index not in marked:
            found.append(f'{shown}:{index + 1}: a timer mark with no timer')
    return found


def offences(root, record_path=None):
    root = Path(root)
    record = read_record(record_path, 'what it is')
    used = set()
    found = []
    for path in sorted((root / 'src').rglob('*')):
        if not path.is_file() or path.suffix not in CPP:
            continue
        shown = path.relative_to(root).as_posix()
        if shown in SOURCES:
            continue
        found += file_offences(path, shown, record, used)
    found += stale(record, used, 'timer')
    return found


def summary(count):
    return (f'{count} real-clock timer(s); take each from a TimerSource, or say its kind on its line: '
            f'"timer: <{"|".join(KINDS)}>"')


if __name__ == '__main__':
    sys.exit(main(offences, summary))
