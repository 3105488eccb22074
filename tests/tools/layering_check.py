#!/usr/bin/env python3
"""Checks that the app's folders are levelized, as src/app/LEVELS lists them.

- A folder includes only folders of its own level or a lower one; the LEVELS line
  "controllers/*" makes each folder under controllers/ a folder of that level.
- No folders include each other, directly or through others.
- No file in a level marked no-views, and no file named *_controller*, includes a view:
  an app header whose component is a widget or paints one, or that brings such a
  header along.

Prints each offending include as path:line, each loop with the includes that make it,
and exits 1 when there is one.
Usage: layering_check.py [source root]  (the folder holding src/)
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^>"]+)[>"]')
# What makes a component a view: a class built on a Qt widget, a widget painting itself,
# or drawing handed a painter. A painter on an image of its own (a screen grab, text
# recognition) is not a view, and controllers may still ask Qt for a system dialog.
VIEW_TEXT = re.compile(r'public\s+Q\w*(Widget|Frame|Button|Dialog|Label|Edit|View|Menu|Area|Box|Bar)\b'
                       r'|\bvoid\s+paintEvent\s*\(|\bQPainter\s+\w+\s*\(\s*this\s*\)|\(\s*QPainter\s*&')


def read_levels(app):
    """{folder: level}, the folders split into one per subfolder, the no-views folders."""
    levels, split, no_views = {}, set(), set()
    for number, line in enumerate((app / 'LEVELS').read_text(encoding='utf-8').splitlines(), 1):
        words = line.split('#', 1)[0].split()
        if not words:
            continue
        if len(words) < 2 or not words[0].isdigit():
            raise SystemExit(f'src/app/LEVELS:{number}: want "<level> <folder> [no-views]"')
        name = words[1]
        if name.endswith('/*'):
            name = name[:-2]
            split.add(name)
        levels[name] = int(words[0])
        if 'no-views' in words[2:]:
            no_views.add(name)
    return levels, split, no_views


def folder_of(rel, split):
    """The folder a path under src/app belongs to; None for files at the top."""
    parts = rel.split('/')
    if len(parts) < 2:
        return None
    if parts[0] in split:
        return '/'.join(parts[:2]) if len(parts) > 2 else None
    return parts[0]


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


def loops(edges):
    """The strongly connected parts of more than one folder."""
    sys.setrecursionlimit(100000)
    index, low, stack, on, found, counter = {}, {}, [], set(), [], [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(edges.get(v, {})):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    src = root / 'src'
    app = src / 'app'
    if not (app / 'LEVELS').is_file():
        print(f'no src/app/LEVELS below {root}')
        return 2
    levels, split, no_views = read_levels(app)

    def level(folder):
        return levels.get(folder, levels.get(folder.split('/')[0]))

    views = Views(src)
    faults = []
    edges = {}
    for path in sorted(app.rglob('*')):
        if path.suffix not in ('.h', '.cpp'):
            continue
        rel = path.relative_to(app).as_posix()
        folder = folder_of(rel, split)
        if folder is None:
            continue
        shown = path.relative_to(root).as_posix()
        if level(folder) is None:
            faults.append(f'{shown}: {folder}/ has no level in src/app/LEVELS')
            continue
        checks_views = folder.split('/')[0] in no_views or '_controller' in path.name
        for number, quote, target in includes(path):
            if quote != '"' or not target.startswith('app/'):
                continue
            area = folder_of(target[len('app/'):], split)
            if area and area != folder:
                edges.setdefault(folder, {}).setdefault(area, []).append(f'{shown}:{number}')
                if level(area) is None or level(area) > level(folder):
                    faults.append(f'{shown}:{number}: {folder}/ (level {level(folder)}) includes '
                                  f'"{target}" from a higher level')
            if checks_views and views.is_view(target):
                why = 'a controller' if '_controller' in path.name else f'{folder}/'
                faults.append(f'{shown}:{number}: {why} includes the view "{target}"')
    for part in loops(edges):
        inside = set(part)
        # The includes that close the loop: those not going to a lower level.
        made = '; '.join(f'{a} -> {b} ({edges[a][b][0]})' for a in part for b in sorted(edges[a])
                         if b in inside and level(b) >= level(a))
        faults.append(f'folders in a loop: {" ".join(part)}: {made}')
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} fault(s) in the levels')
        return 1
    print('includes follow the levels')
    return 0


if __name__ == '__main__':
    sys.exit(main())
