#!/usr/bin/env python3
"""Runs linux_words_check.py on small trees: Linux texts pass; each Mac word fails with
its file and line, in the app, the core, the self-checks and the docs alike; Mac key
glyphs pass only on a line that hands them to KeyCodes::linuxText."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECK = Path(__file__).with_name('linux_words_check.py')


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = Path(root) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding='utf-8')
        (Path(root) / 'src/app').mkdir(parents=True, exist_ok=True)
        (Path(root) / 'src/core').mkdir(parents=True, exist_ok=True)
        done = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        return done.returncode, done.stdout


def line(text):
    return f'QString t() {{ return QStringLiteral("{text}"); }}\n'


class LinuxWordsCheckTest(unittest.TestCase):
    def test_linux_texts_pass(self):
        status, out = run({
            'src/app/views/a.cpp': line('Open in Email App') + line('Ctrl+Return must allow it.'),
            'src/app/diagnostics/b.cpp': line('Ctrl+Shift+] must open the next section.'),
            'src/app/diagnostics/d.cpp': line("With the desktop's animations off, a ring animation kept running."),
            'src/app/views/c.cpp': 'auto s = KeyCodes::linuxText(u"⌘K");\n',
        })
        self.assertEqual((status, out), (0, ''))

    def test_each_mac_word_fails_where_it_stands(self):
        cases = [
            ('src/app/views/voice.cpp', 'Microphone and Speech access are requested when you press Dictate.'),
            ('src/app/settings_pages/sheet.cpp', 'then open it in Mail.'),
            ('src/app/controllers/updates.cpp', 'Not running from an app bundle; updates are off'),
            ('src/app/diagnostics/keys.cpp', 'Command-I must show the hidden lines.'),
            ('src/app/diagnostics/keys.cpp', 'Command-number keys must pass through.'),
            ('src/app/diagnostics/nav.cpp', 'Command-Shift-] must navigate.'),
            ('src/app/diagnostics/keys.cpp', 'Esc must close the field (Approve AC-30).'),
            ('src/app/diagnostics/routes.cpp', '⇧⌘] must open the next section.'),
            ('src/app/diagnostics/captures.cpp', 'Allow Quillmoor in System Settings.'),
            ('src/app/diagnostics/captures.cpp', 'macOS may require reopening Quillmoor.'),
            ('src/core/x.cpp', 'Reveal in Finder'),
            ('src/app/diagnostics/run_loop_runner.h', 'The lip stays still under Reduce Motion and Low Power Mode.'),
            ('src/app/diagnostics/ring.cpp', 'Reduce Motion kept a ring animation.'),
            ('src/app/panel/panel.cpp', 'after orderFront'),
        ]
        # One tree, each text on its own line of its file.
        files = {}
        where = []
        for name, text in cases:
            files[name] = files.get(name, '') + line(text)
            where.append(f'{name}:{files[name].count(chr(10))}: "{text}"')
        status, out = run(files)
        self.assertEqual(status, 1)
        for expected in where:
            with self.subTest(expected=expected):
                self.assertIn(expected, out)

    def assert_fails_at(self, files, expected):
        status, out = run(files)
        self.assertEqual(status, 1, out)
        for where in expected:
            self.assertIn(where, out)

    def test_quick_look_is_a_mac_preview(self):
        self.assert_fails_at(
            {'src/app/views/shelf/menu.cpp': line('Quick Look'),
             'docs/shelf.md': 'The item menu: Open, Quick Look, Copy.\n'},
            ['src/app/views/shelf/menu.cpp:1: "Quick Look"', 'docs/shelf.md:1:'])

    def test_dictation_permissions_do_not_exist(self):
        self.assert_fails_at(
            {'src/app/controllers/inbox/voice.cpp': line('Checking dictation permissions…'),
             'docs/today.md': 'Dictation permissions are asked for once.\n'},
            ['src/app/controllers/inbox/voice.cpp:1: "Checking dictation permissions…"', 'docs/today.md:1:'])

    def test_mac_key_glyphs_are_not_key_names(self):
        self.assert_fails_at(
            {'src/app/views/notes/pane.cpp': line('Ctrl+↩') + line('⌫ removes it'),
             'docs/notes.md': 'Send with Ctrl+↩.\n'},
            ['src/app/views/notes/pane.cpp:1: "Ctrl+↩"', 'src/app/views/notes/pane.cpp:2: "⌫ removes it"',
             'docs/notes.md:1:'])

    def test_mac_only_steps_and_the_camera_notch(self):
        self.assert_fails_at(
            {'src/app/panel/panel.cpp': line('Hosting frame; safeAreaRegions empty.') + line('camera gap 184 pt.'),
             'README.md': '- AppleScript steps fail at once.\n'},
            ['src/app/panel/panel.cpp:1:', 'src/app/panel/panel.cpp:2:', 'README.md:1:'])

    def test_this_mac_is_this_computer(self):
        # As the local machine's name, in a sentence, in a title and in the docs; the
        # stored key and a code span are not texts.
        self.assert_fails_at(
            {'src/app/views/approvals/card.cpp': line('%1 · This Mac') + line('Free Up Space on This Mac'),
             'src/core/machines/listed.cpp': line('This Mac gets local readings.') + line('Turn on this Mac first.'),
             'docs/machines.md': 'The "This Mac" switch.\nStored as `watchThisMac` under `This Mac`.\n'},
            ['src/app/views/approvals/card.cpp:1:', 'src/app/views/approvals/card.cpp:2:',
             'src/core/machines/listed.cpp:1:', 'src/core/machines/listed.cpp:2:', 'docs/machines.md:1:'])
        status, out = run({'src/app/store/keys.cpp': line('watchThisMac') + line('This computer'),
                           'docs/machines.md': 'Stored as `watchThisMac` under `This Mac`.\n'})
        self.assertEqual((status, out), (0, ''))

    def test_docs_prose_is_read_and_code_is_not(self):
        status, out = run({
            'docs/keys.md': ('The sentence reads "Shift-Command-Delete must open Deny with Note".\n'
                             'Ctrl+Return sends; the stored chord is `⇧⌘↩`.\n'
                             '```\nQuick Look\n```\n'),
        })
        self.assertEqual(status, 1)
        self.assertIn('docs/keys.md:1:', out)
        self.assertNotIn('docs/keys.md:2:', out)
        self.assertNotIn('docs/keys.md:4:', out)

    def test_comments_are_not_texts(self):
        status, out = run({'src/app/diagnostics/keys.cpp': '// the note chord, stored Shift-Command-Delete\n'})
        self.assertEqual((status, out), (0, ''))


if __name__ == '__main__':
    unittest.main()
