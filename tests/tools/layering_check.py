#!/usr/bin/env python3
"""Checks that the app's includes point downward.

- src/app/platform/ includes nothing from the app but platform/ itself;
- src/app/ui/ includes only ui/ and platform/;
- src/app/store/ and src/app/modules/ include no view: nothing from the folders that hold
  only views, and no app file that is a widget or paints, in its source or in the headers its
  header brings along.

Prints each offending include as path:line and exits 1 when there is one.
Usage: layering_check.py [source root]  (the folder holding src/)
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^>"]+)[>"]')
# What makes a file a view: a class built on a Qt widget, or drawing by hand. Controllers
# may still ask Qt for a system dialog.
VIEW_TEXT = re.compile(r'public\s+Q\w*(Widget|Frame|Button|Dialog|Label|Edit|View|Menu|Area|Box|Bar)\b'
                       r'|#\s*include\s+<(QtGui/)?QPainter>')

# Folders a folder may include from, besides itself and the core library.
ALLOWED = {
    'platform': set(),
    'ui': {'platform'},
}
# Folders whose files include no view, and the folders that hold only views.
NO_VIEWS = ('store', 'modules')
VIEW_FOLDERS = ('gallery', 'inbox', 'panel', 'settings')
# Known exceptions, each with its reason: none.
EXCEPTIONS = set()


def includes(path):
    """(line number, quote, target) for each include in a file."""
    result = []
    try:
        text = path.read_text(encoding='utf-8')
    except (OSError, UnicodeDecodeError):
        return result
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            result.append((number, match.group(1), match.group(2)))
    return result


class Views:
    """Answers whether an app header belongs to a view."""

    def __init__(self, src):
        self.src = src
        self.direct = {}
        self.answers = {}

    def _uses_widgets(self, header):
        if header not in self.direct:
            stem = (self.src / header).with_suffix('')
            found = False
            for candidate in (stem.with_suffix('.h'), stem.with_suffix('.cpp')):
                try:
                    found = found or bool(VIEW_TEXT.search(candidate.read_text(encoding='utf-8')))
                except (OSError, UnicodeDecodeError):
                    pass
            self.direct[header] = found
        return self.direct[header]

    def is_view(self, header, seen=None):
        if header in self.answers:
            return self.answers[header]
        seen = set() if seen is None else seen
        if header in seen:
            return False
        seen.add(header)
        answer = self._uses_widgets(header) or any(
            quote == '"' and target.startswith('app/') and self.is_view(target, seen)
            for _, quote, target in includes(self.src / header))
        self.answers[header] = answer
        return answer


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    src = root / 'src'
    app = src / 'app'
    if not app.is_dir():
        print(f'no src/app below {root}')
        return 2
    views = Views(src)
    faults = []
    for path in sorted(app.rglob('*')):
        if path.suffix not in ('.h', '.cpp'):
            continue
        folder = path.relative_to(app).parts[0]
        if len(path.relative_to(app).parts) == 1:
            continue
        shown = path.relative_to(root).as_posix()
        for number, quote, target in includes(path):
            if quote != '"' or not target.startswith('app/'):
                continue
            area = target.split('/')[1]
            if folder in ALLOWED and area != folder and area not in ALLOWED[folder]:
                faults.append(f'{shown}:{number}: {folder}/ includes "{target}" from an area above it')
            if folder in NO_VIEWS and (shown, target) not in EXCEPTIONS and (
                    area in VIEW_FOLDERS or views.is_view(target)):
                faults.append(f'{shown}:{number}: {folder}/ includes the view "{target}"')
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} include(s) point the wrong way')
        return 1
    print('includes point downward')
    return 0


if __name__ == '__main__':
    sys.exit(main())
