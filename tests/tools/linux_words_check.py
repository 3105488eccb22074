#!/usr/bin/env python3
"""Checks that no text the app shows, and no page of its docs, names a Mac thing that is
false on Linux.

Scans the string literals of src/app and src/core, the self-checks' sentences and the
screens their fixtures draw included, and the prose of docs/ and README.md (code blocks
and `code` spans left out), for Mac words: Command-, Option- and Control- key names and
the Mac key glyphs (⌘ ⌥ ⌃ ⇧ ↩ ⌫ ⌦ and the like, unless the line hands the text to
KeyCodes::linuxText, which names the keys the Linux way), Quick Look, dictation
permissions, AppleScript, a camera notch or safeAreaRegions, VoiceOver, the Keychain, Apple Notes, `open -a`,
`.app` bundles and "app bundle", "Start with your Mac", "Music or Spotify", "AirPods" as
a name, macOS, Spotlight, Finder, Siri, AirDrop, "System Settings", Speech access, "in
Mail", acceptance codes ("AC-30"), Mac window calls (orderFront), the Mac's motion, contrast and power setting names
(Reduce Motion, Low Power Mode), and "This Mac" for the local machine, as a name or in a
sentence. Symbol names and stored keys are not texts and never match.

Prints each offending literal or docs line as path:line and exits 1 when there is one.
Usage: linux_words_check.py [source root]  (the folder holding src/)
"""

import re
import sys
from pathlib import Path

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
MAC_WORDS = [
    (re.compile(r'Shift-Command|Command-Shift|\bCommand-\w|\bOption-\w|\bControl-(?:Option|Command|Shift)\b'),
     'a Mac key name (say Ctrl+…, Alt+…, Super+…)'),
    (re.compile(r'VoiceOver'), 'VoiceOver (say "a screen reader")'),
    (re.compile(r'Keychain'), 'the Keychain (say "the desktop\'s keyring")'),
    (re.compile(r'Apple Notes'), 'Apple Notes (say "the Notes folder")'),
    (re.compile(r'\bopen -a\b'), 'open -a (a Mac command)'),
    (re.compile(r'\b[A-Z]\w*\.app\b'), 'an .app bundle'),
    (re.compile(r'\bapp bundle\b'), 'an app bundle (say "an installed copy")'),
    (re.compile(r'with your Mac'), '"Start with your Mac" (say "Start at login")'),
    (re.compile(r'(?:on|at) your Mac'), 'your Mac (say "this computer")'),
    (re.compile(r'Music or Spotify'), 'Music or Spotify (any MPRIS player is controlled)'),
    (re.compile(r'\bAirPods\b'), 'AirPods as a name (the device\'s own name or "Headphones")'),
    (re.compile(r'\bmacOS\b'), 'macOS (say what Linux does)'),
    (re.compile(r'\bSpotlight\b'), 'Spotlight (a Mac search)'),
    (re.compile(r'\bFinder\b'), 'the Finder (say "the file manager")'),
    (re.compile(r'\bSiri\b'), 'Siri (a Mac assistant)'),
    (re.compile(r'AirDrop'), 'AirDrop (sending goes through KDE Connect)'),
    (re.compile(r'System Settings'), 'System Settings (a Mac settings app)'),
    (re.compile(r'Speech (?:Recognition )?access'), 'Speech access (nothing asks for it on Linux)'),
    (re.compile(r'\bin Mail\b'), '"in Mail" (say "your email app")'),
    (re.compile(r'\bAC-\d+\b'), 'an acceptance code (a note for the tests, not a text)'),
    (re.compile(r'Quick Look'), 'Quick Look (say "Preview")'),
    (re.compile(r'[Dd]ictation permissions?'), 'dictation permissions (nothing asks for them on Linux)'),
    (re.compile(r'\bAppleScript\b'), 'AppleScript (no such step runs on Linux)'),
    (re.compile(r'safeAreaRegions|safe-area regions|camera (?:notch|band|gap)'),
     'a camera notch or its safe-area regions (none on Linux)'),
    (re.compile(r'\bReduce (?:Motion|Transparency)\b|\bIncrease Contrast\b|\bLow Power Mode\b'),
     'a Mac setting (say "the desktop\'s animations off", "the power-saver profile")'),
    (re.compile(r'\borderFront\b|\bNSWindow\b|\bNSApp\b'), 'a Mac window call (say what the panel does: "shown")'),
    # The local machine is this computer, as a name and in a sentence alike.
    (re.compile(r'\b[Tt]his Mac\b'), '"This Mac" (say "This computer")'),
]
# The Mac key glyphs, modifiers and named keys; a line that hands its text to
# KeyCodes::linuxText shows Linux names instead.
MAC_GLYPHS = (re.compile(r'[⌘⌥⌃⇧↩⌤⌫⌦⇥⎋⇞⇟↖↘]'),
              'a Mac key glyph (say Ctrl, Alt, Super, Shift, Return, Backspace…, or pass it through linuxText)')
GLYPHS_TURNED_LINUX = 'linuxText('
# Files whose Mac glyphs are the stored form or texts the shortcut views hand to
# KeyCodes::linuxText before showing them.
GLYPH_FILES = (
    'src/core/shortcuts/key_codes.cpp',
    'src/core/shortcuts/key_combo.cpp',
    'src/core/shortcuts/key_combo.h',
    'src/core/shortcuts/shortcut_rules.cpp',
    'src/core/shortcuts/shortcut_registry.cpp',
)
# Literals that match a word on purpose, each with why.
ALLOWED = {
    # Device names are matched to pick their symbol; the name itself is never made up.
    ('src/core/audio/audio_device.cpp', 'AirPods Max'),
    ('src/core/audio/audio_device.cpp', 'AirPods Pro'),
    ('src/core/audio/audio_device.cpp', 'AirPods'),
    ('src/core/devices/bluetooth_audio_device.cpp', 'AirPods'),
    ('src/core/devices/bluetooth_audio_device.cpp', 'AirPods Max'),
    ('src/core/devices/bluetooth_audio_device.cpp', 'AirPods Pro'),
    # Where the Mac keeps programs: looked for as the Mac rules say, never shown.
    ('src/app/controllers/machines/machines_worker.h', '/Applications/Tailscale.app/Contents/MacOS/Tailscale'),
    ('src/core/sessions/local_python.cpp', '/Applications/Xcode.app/Contents/Developer/usr/bin/python3'),
    ('src/core/sessions/terminal_jump.cpp', '/Applications/WezTerm.app/Contents/MacOS/wezterm'),
    # An identifier of the secret store, not a text.
    ('src/app/platform/secret_store.cpp', 'Quillmoor.app.quillmoor.shared'),
    # The Mac wording of the shortcut note, kept beside the Linux one the app shows.
    ('src/core/shortcuts/shortcut_registry.cpp',
     ' Control-Option-Tab no longer opens the next session that needs you, because VoiceOver uses Control-Option.'),
    ('src/core/shortcuts/shortcut_registry.cpp', 'Open Quillmoor is now Option-Shift-Command-Space. '),
    ('src/core/shortcuts/shortcut_registry.cpp', 'Option-Command-O now belongs to Prompter.'),
    ('src/core/shortcuts/shortcut_registry.cpp',
     'Open Quillmoor has no shortcut: Option-Shift-Command-Space couldn’t be '),
    ('src/core/shortcuts/shortcut_registry.cpp', 'registered. Option-Command-O now belongs to Prompter.'),
    # A path the risk flags look for in commands.
    ('src/core/approvals/approval_flag_words.h', 'Keychains'),
    # A logging category's name, never shown.
    ('src/app/controllers/shelf/air_drop_sender.cpp', 'app.quillmoor.AirDrop'),
    # Only a state no recording failure on Linux reaches asks for a permission, so the app
    # never shows this button.
    ('src/app/views/recording/screen_recording_status.cpp', 'System Settings'),
    # A send button's drawn return-arrow symbol, not a key's name.
    ('src/app/views/approvals/note_field.cpp', '↩'),
    ('src/app/views/approvals/show_details_question.cpp', '↩'),
    # The label a location fix is stored under, as earlier versions wrote it; shown as
    # "This computer".
    ('src/core/weather/weather_place.cpp', 'This Mac'),
    # Sample Bluetooth devices' own names in the self-checks' fixtures.
    ('src/app/diagnostics/crown_core_ui_diagnostics.cpp', 'AirPods connected'),
    ('src/app/diagnostics/module_fixtures.cpp', 'Nora’s AirPods Pro'),
}


def literals(text):
    """Each string literal with its line number and the line it stands on."""
    for number, line in enumerate(text.splitlines(), 1):
        code = line.split('//', 1)[0] if '"' not in line.split('//', 1)[0] else line
        stripped = code.strip()
        if stripped.startswith('//') or stripped.startswith('*') or stripped.startswith('#include'):
            continue
        for match in LITERAL.finditer(code):
            yield number, match.group(1), code


def findings(relative, text):
    for number, literal, code in literals(text):
        if (relative, literal) in ALLOWED:
            continue
        for pattern, why in MAC_WORDS:
            if pattern.search(literal):
                yield f'{relative}:{number}: "{literal}" names {why}'
        pattern, why = MAC_GLYPHS
        if pattern.search(literal) and GLYPHS_TURNED_LINUX not in code and relative not in GLYPH_FILES:
            yield f'{relative}:{number}: "{literal}" names {why}'


# Docs lines that match a word on purpose: (path, a text of the line), each with why.
DOCS_ALLOWED = {
    # Says that no result offers the Mac's settings app.
    ('docs/screen-recording.md', 'no result offers System Settings'),
    # The self-checks' fixture names, kept from the stored form.
    ('docs/self-checks-frames.md', 'the "AirDrop" fixtures'),
}
CODE_SPAN = re.compile(r'`[^`]*`')


def docs_findings(relative, text):
    """Each prose line of a Markdown page that names a Mac word or key glyph."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith('```'):
            fenced = not fenced
            continue
        if fenced:
            continue
        prose = CODE_SPAN.sub('', line)
        if any(relative == path and part in line for path, part in DOCS_ALLOWED):
            continue
        for pattern, why in MAC_WORDS + [MAC_GLYPHS]:
            if pattern.search(prose):
                yield f'{relative}:{number}: "{line.strip()}" names {why}'


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    failures = []
    for folder in ('src/app', 'src/core'):
        for path in sorted((root / folder).rglob('*')):
            if path.suffix not in ('.cpp', '.h'):
                continue
            relative = path.relative_to(root).as_posix()
            failures.extend(findings(relative, path.read_text(encoding='utf-8')))
    pages = sorted((root / 'docs').rglob('*.md')) + [root / 'README.md']
    for path in pages:
        if path.is_file():
            failures.extend(docs_findings(path.relative_to(root).as_posix(), path.read_text(encoding='utf-8')))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
