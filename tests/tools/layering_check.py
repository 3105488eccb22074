#!/usr/bin/env python3
"""Checks that the core's and the app's folders are levelized, as src/core/LEVELS and
src/app/LEVELS list them.

- A folder includes only folders of its own level or a lower one; the LEVELS line
  "controllers/*" makes each folder under controllers/ a folder of that level. The core
  lies below the app: the app may include any of it, the core nothing of the app.
- No folders include each other, directly or through others.
- Every source file lies in a folder of the table, and so does every file it includes,
  whether named "app/..." or <app/...> or by a path relative to the including file.
- A line "offers <folder> <header>..." names the only headers of that folder that other
  folders may include.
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


def read_levels(part):
    """{folder: level}, the folders split into one per subfolder, the no-views folders,
    {folder: the headers it offers to other folders}."""
    levels, split, no_views, offers = {}, set(), set(), {}
    name_of_table = f'src/{part.name}/LEVELS'
    for number, line in enumerate((part / 'LEVELS').read_text(encoding='utf-8').splitlines(), 1):
        words = line.split('#', 1)[0].split()
        if not words:
            continue
        if words[0] == 'offers' and len(words) >= 3:
            offers.setdefault(words[1].rstrip('/'), set()).update(words[2:])
            continue
        if len(words) < 2 or not words[0].isdigit():
            raise SystemExit(f'{name_of_table}:{number}: want "<level> <folder> [no-views]" '
                             f'or "offers <folder> <header>..."')
        name = words[1]
        if name.endswith('/*'):
            name = name[:-2]
            split.add(name)
        levels[name] = int(words[0])
        if 'no-views' in words[2:]:
            no_views.add(name)
    return levels, split, no_views, offers


def folder_of(rel, split):
    """The folder a path under src/<part> belongs to; None for files at the top of the
    part or directly in a split folder."""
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


def resolve(src, path, quote, target):
    """The included file as a path under src ("app/..." or "core/..."), whichever way the
    include names it; None for a system or library header."""
    if target.startswith(('app/', 'core/')):
        return target
    if quote == '"':
        beside = (path.parent / target).resolve()
        try:
            rel = beside.relative_to(src.resolve()).as_posix()
        except ValueError:
            return None
        if beside.is_file() and rel.startswith(('app/', 'core/')):
            return rel
    return None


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
            (found := resolve(self.src, self.src / header, quote, target)) is not None
            and found.startswith('app/') and self.is_view(found, seen)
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


def check_part(root, src, name, views, faults):
    """Adds the faults of src/<name> against its LEVELS table; False without a table."""
    part = src / name
    if not (part / 'LEVELS').is_file():
        if part.is_dir():
            faults.append(f'src/{name}/ has no LEVELS table')
        return part.is_dir()
    levels, split, no_views, offers = read_levels(part)
    table = f'src/{name}/LEVELS'

    def level(folder):
        return levels.get(folder, levels.get(folder.split('/')[0]))

    edges = {}
    for path in sorted(part.rglob('*')):
        if path.suffix not in ('.h', '.cpp'):
            continue
        rel = path.relative_to(part).as_posix()
        folder = folder_of(rel, split)
        shown = path.relative_to(root).as_posix()
        if folder is None:
            faults.append(f'{shown}: lies in no folder of {table}')
            continue
        if level(folder) is None:
            faults.append(f'{shown}: {folder}/ has no level in {table}')
            continue
        checks_views = folder.split('/')[0] in no_views or '_controller' in path.name
        for number, quote, target in includes(path):
            found = resolve(src, path, quote, target)
            if found is None:
                continue
            other = found.split('/', 1)[0]
            if other != name:
                if name == 'core':
                    faults.append(f'{shown}:{number}: the core includes "{target}" from the app')
                continue
            inner = found[len(name) + 1:]
            area = folder_of(inner, split)
            if area is None:
                faults.append(f'{shown}:{number}: includes "{target}", which lies in no folder of {table}')
            elif area != folder:
                edges.setdefault(folder, {}).setdefault(area, []).append(f'{shown}:{number}')
                if level(area) is None or level(area) > level(folder):
                    faults.append(f'{shown}:{number}: {folder}/ (level {level(folder)}) includes '
                                  f'"{target}" from a higher level')
                offered = offers.get(area)
                if offered is not None and inner[len(area) + 1:] not in offered:
                    faults.append(f'{shown}:{number}: {folder}/ includes "{target}", which {area}/ '
                                  f'does not offer to other folders')
            if checks_views and name == 'app' and views.is_view(found):
                why = 'a controller' if '_controller' in path.name else f'{folder}/'
                faults.append(f'{shown}:{number}: {why} includes the view "{found}"')
    for group in loops(edges):
        inside = set(group)
        # The includes that close the loop: those not going to a lower level.
        made = '; '.join(f'{a} -> {b} ({edges[a][b][0]})' for a in group for b in sorted(edges[a])
                         if b in inside and level(b) >= level(a))
        prefix = '' if name == 'app' else f'{name}: '
        faults.append(f'{prefix}folders in a loop: {" ".join(group)}: {made}')
    return True


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    src = root / 'src'
    views = Views(src)
    faults = []
    checked = [name for name in ('core', 'app') if check_part(root, src, name, views, faults)]
    if not checked:
        print(f'no src/core/LEVELS nor src/app/LEVELS below {root}')
        return 2
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} fault(s) in the levels')
        return 1
    print('includes follow the levels')
    return 0


if __name__ == '__main__':
    sys.exit(main())
