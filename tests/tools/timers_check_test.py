#!/usr/bin/env python3
"""Runs timers_check.py on small trees: each spelling of a real-clock timer it claims to
catch fails with its file and line; deferrals, pointers, declarations, a method only named
startTimer and the timer sources pass; a mark passes only where its kind holds; the record
lets a named line pass and fails once that line is gone."""

import importlib.util
import re
import tempfile
import unittest
from pathlib import Path

from source_record import run_check

CHECK = Path(__file__).with_name('timers_check.py')
SPEC = importlib.util.spec_from_file_location('timers_check', CHECK)
check = importlib.util.module_from_spec(SPEC)
SPEC.loader.exec_module(check)
NEVER = re.compile(r'(?!)')

MODEL = 'src/app/controllers/things/thing.cpp'
VIEW = 'src/app/views/things/thing_view.cpp'

# (files, the file and line reported): each tree holds one offence.
CAUGHT = [
    ({'src/app/controllers/things/thing.h': 'class Thing {\n    QTimer m_tick;\n};\n'},
     'src/app/controllers/things/thing.h:2'),
    ({MODEL: 'void f() {\n    QTimer timer(nullptr);\n}\n'}, f'{MODEL}:2'),
    ({MODEL: 'Thing::Thing() {\n    m_poll = new QTimer(this);\n}\n'}, f'{MODEL}:2'),
    ({MODEL: 'void f() {\n    auto timer = std::make_unique<QTimer>();\n}\n'}, f'{MODEL}:2'),
    ({MODEL: 'void f() {\n    auto timer = std::make_shared< QTimer >();\n}\n'}, f'{MODEL}:2'),
    ({MODEL: 'class Thing {\n    QChronoTimer m_deadline{this};\n};\n'}, f'{MODEL}:2'),
    ({MODEL: 'class Thing {\n    QBasicTimer m_basic;\n};\n'}, f'{MODEL}:2'),
    ({MODEL: 'Thing::Thing() {\n    m_line = new QTimeLine(400, this);\n}\n'}, f'{MODEL}:2'),
    ({MODEL: 'void f() {\n    QTimer::singleShot(1000, this, [] {});\n}\n'}, f'{MODEL}:2'),
    ({MODEL: 'void f() {\n    QTimer::singleShot(kBound, Qt::PreciseTimer, this, finish);\n}\n'}, f'{MODEL}:2'),
    # Read across lines: the delay stands below the call.
    ({MODEL: 'void f() {\n    QTimer::singleShot(\n        250, this, [this] {\n            done();\n        });\n}\n'},
     f'{MODEL}:2'),
    ({MODEL: 'void f() {\n    QTimer::singleShot(0 + delay, this, run);\n}\n'}, f'{MODEL}:2'),
    ({MODEL: 'void f() {\n    QChronoTimer::singleShot(5s, this, run);\n}\n'}, f'{MODEL}:2'),
    ({MODEL: 'void Thing::begin() {\n    m_id = QObject::startTimer(100);\n}\n'}, f'{MODEL}:2'),
    ({MODEL: 'void Thing::begin() {\n    m_id = startTimer(50);\n}\n'
             'void Thing::timerEvent(QTimerEvent*) { update(); }\n'}, f'{MODEL}:2'),
    # The class takes timerEvent in its header.
    ({'src/app/controllers/things/thing.h': 'class Thing : public QObject {\n'
                                            '    void timerEvent(QTimerEvent*) override;\n};\n',
      MODEL: 'void Thing::begin() {\n    m_id = this->startTimer(50);\n}\n'}, f'{MODEL}:2'),
    # Marks that do not hold.
    ({MODEL: 'class Thing {\n    QTimer m_tick;  // timer: later\n};\n'}, f'{MODEL}:2: a timer of no known kind'),
    ({MODEL: 'class Thing {\n    QTimer m_tick;  // timer: paint\n    void f() { update(); }\n};\n'},
     f'{MODEL}:2: a paint pace outside'),
    ({VIEW: 'class ThingView {\n    QTimer m_frames;  // timer: paint\n};\n'}, f'{VIEW}:2: a paint pace in a class'),
    ({MODEL: 'void f() {\n    QTimer::singleShot(500, this, run);  // timer: diagnostic\n}\n'},
     f'{MODEL}:2: a diagnostic timer outside'),
    ({MODEL: 'void f() {\n    QTimer::singleShot(500, this, run);  // timer: app\n}\n'}, f'{MODEL}:2: an app bound outside'),
    ({MODEL: 'void f() {\n    // timer: peer\n    QTimer::singleShot(500, this, [this] { refresh(); });\n}\n'},
     f'{MODEL}:3: a peer bound whose statement names no'),
    # A mark two lines above a timer marks nothing, and the timer stays unmarked.
    ({MODEL: 'void f() {\n    // timer: peer\n\n    QTimer::singleShot(500, process, [process] { process->kill(); });\n}\n'},
     f'{MODEL}:4: a one-shot timer with a delay on the real clock'),
    ({MODEL: 'void f() {\n    // timer: peer\n\n    QTimer::singleShot(500, process, [process] { process->kill(); });\n}\n'},
     f'{MODEL}:2: a timer mark with no timer'),
    ({MODEL: 'void f() {\n    run();  // timer: app\n}\n'}, f'{MODEL}:2: a timer mark with no timer'),
]

# Trees that hold no offence.
PASSES = {
    MODEL: '#include <QtCore/QTimer>\n'
           '#include <QtCore/QBasicTimer>\n'
           'class QTimer;\n'
           'class Thing {\n'
           '    class QTimer* m_timer;\n'
           '    QTimer* m_poll = nullptr;\n'
           '    QTimer& m_borrowed;\n'
           '    std::unique_ptr<QTimer> m_owned;\n'
           '    void startTimer(double minutes);\n'
           '};\n'
           'void f() {\n'
           '    QObject::connect(timer, &QTimer::timeout, timer, [guard = QPointer<QTimer>(timer)] {});\n'
           '    QTimer::singleShot(0, this, [this] { refresh(); });\n'
           '    QTimer::singleShot(0ms, this, run);\n'
           '    QTimer::singleShot(std::chrono::milliseconds(0), this, run);\n'
           '    QTimer::singleShot(\n'
           '        0, this, [this] {\n'
           '            refresh();\n'
           '        });\n'
           '    modules.focus().startTimer(5);\n'
           '    controller->startTimer(5);\n'
           '    startTimer(store);\n'
           '    // QTimer m_commented;\n'
           '    /* QTimer::singleShot(100, this, run); */\n'
           '    const char* text = "QTimer m_quoted; new QTimer";\n'
           '    auto raw = R"(QTimer m_raw;)";\n'
           '    int big = 1\'000;\n'
           '}\n',
    'src/app/views/things/thing_view.h': 'class ThingView {\n    QTimer m_frames;  // timer: paint (its frames)\n};\n',
    'src/app/views/things/thing_view.cpp': 'void ThingView::step() { update(); }\n',
    'src/app/ui/spinner.cpp': '// timer: paint\nSpinner::Spinner() : m_timer(new QTimer(this)) {}\n'
                              'void Spinner::step() { repaint(); }\n',
    'src/app/platform/child.cpp': 'void stop(QProcess* process) {\n'
                                  '    // timer: peer (the kill grace)\n'
                                  '    QTimer::singleShot(\n'
                                  '        killGraceMs, Qt::PreciseTimer, process, [process] {\n'
                                  '            ::kill(pid, SIGKILL);\n'
                                  '        });\n'
                                  '}\n',
    'src/app/diagnostics/turns.cpp': 'void turn() {\n    QTimer::singleShot(slice, &loop, &QEventLoop::quit);  '
                                     '// timer: diagnostic\n}\n',
    'src/app/shell/delegate.cpp': 'void launch() {\n    QTimer::singleShot(m_trayFallback, this, show);  // timer: app\n}\n',
    # Only C++ is read.
    'src/app/controllers/things/notes.txt': 'QTimer m_tick;\n',
}
# The timer sources are where real timers belong.
SOURCE_TREES = [{path: 'class Real {\n    QTimer m_timer;\n};\n'} for path in sorted(check.SOURCES)]


def write(root, files):
    for name, text in files.items():
        path = Path(root) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding='utf-8')


def run(files, record=None):
    return run_check(CHECK, files, 'src', record)


class TimersCheckTest(unittest.TestCase):
    def test_each_spelling_fails_where_it_stands(self):
        for files, where in CAUGHT:
            with self.subTest(where=where, files=files):
                status, out = run(files)
                self.assertEqual(status, 1, out)
                self.assertIn(where, out)

    def test_what_is_no_timer_and_the_kinds_that_hold_pass(self):
        self.assertEqual(run(PASSES), (0, ''))

    def test_the_timer_sources_are_not_read(self):
        for files in SOURCE_TREES:
            with self.subTest(files=list(files)):
                self.assertEqual(run(files), (0, ''))

    def test_the_record_passes_a_named_timer_and_fails_once_it_is_gone(self):
        files = {MODEL: 'Thing::Thing() {\n    m_poll = new QTimer(this);  // timer: paint\n}\n'}
        named = f'{MODEL} | m_poll = new QTimer(this); | the thing\'s poll\n'
        self.assertEqual(run(files, '# timers still to turn\n' + named), (0, ''))
        status, out = run({MODEL: 'int x;\n'}, named)
        self.assertEqual(status, 1)
        self.assertIn('no longer there', out)
        status, _ = run(files, f'{MODEL} | m_poll = new QTimer(this);\n')
        self.assertNotEqual(status, 0)

    def test_each_spelling_the_check_knows_is_shown_by_a_case(self):
        # Taking any one entry out of the check's tables changes what some case reports, so no
        # spelling, kind or exemption the check claims goes without a case of its own.
        cases = [files for files, _ in CAUGHT] + [PASSES] + SOURCE_TREES
        with tempfile.TemporaryDirectory() as folder:
            roots = []
            for number, files in enumerate(cases):
                root = Path(folder, str(number))
                write(root, files)
                roots.append(root)

            def reports():
                return [check.offences(root) for root in roots]

            everything = reports()
            for label, table in (('CLASSES', check.CLASSES), ('MADE', check.MADE), ('DELAYED', check.DELAYED)):
                for at in range(len(table)):
                    entry = table.pop(at)
                    try:
                        without = reports()
                    finally:
                        table.insert(at, entry)
                    with self.subTest(table=label, entry=str(entry)):
                        self.assertNotEqual(without, everything)
            for label, table in (('KINDS', check.KINDS), ('SOURCES', check.SOURCES)):
                for entry in sorted(table):
                    kept = table.copy()
                    if isinstance(table, dict):
                        del table[entry]
                    else:
                        table.remove(entry)
                    try:
                        without = reports()
                    finally:
                        table.clear()
                        table.update(kept)
                    with self.subTest(table=label, entry=entry):
                        self.assertNotEqual(without, everything)
            for name in ('ZERO', 'TIMER_EVENT', 'REPAINTS', 'PEER'):
                pattern = getattr(check, name)
                setattr(check, name, NEVER)
                try:
                    without = reports()
                finally:
                    setattr(check, name, pattern)
                with self.subTest(pattern=name):
                    self.assertNotEqual(without, everything)


if __name__ == '__main__':
    unittest.main()
