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

- src/LEVELS levels the parts of src/ (the core, the app, the MCP server, the loadable
  engines) the same way: a part includes only itself and parts of a lower level.
- A core file names the files of other folders from src/ ("core/<folder>/..."), never by
  a path with ".." or a full path: the core's bands compile against include roots whose
  folders are links, which such a path leads out of.
- Every file is read, whatever its bytes, its encoding mark or its suffix among C and C++
  sources and headers; an include the check cannot read a file name from (through a
  macro) is a fault, and so is a LEVELS line that names a folder twice or one that does
  not exist.

Prints each offending include as path:line, each loop with the includes that make it,
and exits 1 when there is one.
Usage: layering_check.py [source root]  (the folder holding src/)
"""

import posixpath
import re
import sys
from pathlib import Path

# A directive starts with "#" or its digraph "%:", after spaces, comments and line joins.
DIRECTIVE = re.compile(r'^\s*(?:#|%:)\s*include(?:_next)?\b\s*(.*)$')
NAMED = re.compile(r'^([<"])([^>"]+)[>"]')
SOURCES = {'.h', '.hh', '.hpp', '.hxx', '.h++', '.inl', '.ipp', '.tpp', '.ixx',
           '.c', '.cc', '.cpp', '.cxx', '.c++'}
MACRO = 'macro'  # the quote of an include whose file the check cannot name
# What makes a component a view: a class built on a Qt widget, a widget painting itself,
# or drawing handed a painter. A painter on an image of its own (a screen grab, text
# recognition) is not a view, and controllers may still ask Qt for a system dialog.
VIEW_TEXT = re.compile(r'public\s+Q\w*(Widget|Frame|Button|Dialog|Label|Edit|View|Menu|Area|Box|Bar)\b'
                       r'|\bvoid\s+paintEvent\s*\(|\bQPainter\s+\w+\s*\(\s*this\s*\)|\(\s*QPainter\s*&')


def source_text(path):
    """A file's text as the compiler sees it: any bytes read (a byte that is not UTF-8 skips
    nothing), without an encoding mark."""
    text = path.read_bytes().decode('utf-8', errors='replace')
    return text[1:] if text.startswith('\ufeff') else text


def read_levels(part, faults, name_of_table=None):
    """{folder: level}, the folders split into one per subfolder, the no-views folders,
    {folder: the headers it offers to other folders}. A folder named twice, or one that
    does not exist, is a fault."""
    levels, split, no_views, offers = {}, set(), set(), {}
    name_of_table = name_of_table or f'src/{part.name}/LEVELS'
    named_at = {}
    for number, line in enumerate(source_text(part / 'LEVELS').splitlines(), 1):
        words = line.split('#', 1)[0].split()
        if not words:
            continue
        if words[0] == 'offers' and len(words) >= 3:
            offers.setdefault(words[1].rstrip('/'), set()).update(words[2:])
            continue
        if len(words) < 2 or not words[0].isdigit():
            raise SystemExit(f'{name_of_table}:{number}: want "<level> <folder> [no-views]" '
                             f'or "offers <folder> <header>..."')
        name = words[1].rstrip('/') if not words[1].endswith('/*') else words[1]
        if name.endswith('/*'):
            name = name[:-2]
            split.add(name)
        if name in named_at:
            faults.append(f'{name_of_table}:{number}: {name}/ is named twice (line {named_at[name]} too)')
        named_at[name] = number
        if not (part / name).is_dir():
            faults.append(f'{name_of_table}:{number}: {name}/ is no folder of {name_of_table[:-len("LEVELS")]}')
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


def code_lines(text):
    """(line number, line) of the code as the preprocessor reads its directives: lines
    joined at a backslash, comments a space, string and character literals kept whole
    (so a "/*" inside one hides nothing)."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '\\' and text.startswith('\n', i + 1):
            out.append('\r')  # a join: the line goes on, its number is still counted
            i += 2
        elif text.startswith('//', i):
            while i < n and text[i] != '\n':
                if text[i] == '\\' and text.startswith('\n', i + 1):
                    out.append('\r')
                    i += 1
                i += 1
            out.append(' ')
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            out.append(' ' + '\r' * text.count('\n', i, end))
            i = end
        elif c == 'R' and text.startswith('"', i + 1) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            open_at = text.find('(', i + 2)
            delimiter = text[i + 2:open_at] if open_at >= 0 else ''
            end = text.find(')' + delimiter + '"', open_at + 1) if open_at >= 0 else -1
            end = n if end < 0 else end + len(delimiter) + 2
            out.append(text[i:end].replace('\n', '\r'))
            i = end
        elif c == '"' or (c == "'" and not (i and (text[i - 1].isalnum() or text[i - 1] == '_'))):
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    number = 1
    for line in ''.join(out).split('\n'):
        yield number, line.replace('\r', '')
        number += 1 + line.count('\r')


def includes(path):
    """(line number, quote, target) for each include in a file; the quote is MACRO, and
    the target the directive's text, where no file name can be read from it."""
    result = []
    try:
        text = source_text(path)
    except OSError:
        return result
    for number, line in code_lines(text):
        directive = DIRECTIVE.match(line)
        if not directive:
            continue
        named = NAMED.match(directive.group(1).strip())
        if named:
            result.append((number, named.group(1), named.group(2)))
        else:
            result.append((number, MACRO, directive.group(1).strip()))
    return result


def resolve(src, path, quote, target, parts=('app', 'core')):
    """The included file as a path under src ("<part>/..."), whichever way the include
    names it; None for a system or library header."""
    if quote == MACRO:
        return None
    if target.split('/', 1)[0] in parts and '/' in target:
        # "core/sessions/../inbox/x.h" is a file of inbox/.
        named = posixpath.normpath(target)
        return named if named.split('/', 1)[0] in parts and '/' in named else None
    if quote == '"':
        beside = (path.parent / target).resolve()
        try:
            rel = beside.relative_to(src.resolve()).as_posix()
        except ValueError:
            return None
        if beside.is_file() and rel.split('/', 1)[0] in parts:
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
                    found = found or bool(VIEW_TEXT.search(source_text(candidate)))
                except OSError:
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


def check_part(root, src, name, parts, views, faults):
    """Adds the faults of src/<name>: its includes of other parts against src/LEVELS, and
    its folders against its own LEVELS table, which a part with folders must have."""
    part = src / name
    files = sorted(path for path in part.rglob('*') if path.suffix in SOURCES and path.is_file())
    has_table = (part / 'LEVELS').is_file()
    if not has_table and any(len(path.relative_to(part).parts) > 1 for path in files):
        faults.append(f'src/{name}/ has folders and no LEVELS table')
        return
    if has_table:
        levels, split, no_views, offers = read_levels(part, faults)
    else:
        levels, split, no_views, offers = {}, set(), set(), {}
    table = f'src/{name}/LEVELS'

    def level(folder):
        return levels.get(folder, levels.get(folder.split('/')[0]))

    edges = {}
    for path in files:
        rel = path.relative_to(part).as_posix()
        folder = folder_of(rel, split) if has_table else '.'
        shown = path.relative_to(root).as_posix()
        if folder is None:
            faults.append(f'{shown}: lies in no folder of {table}')
            continue
        if has_table and level(folder) is None:
            faults.append(f'{shown}: {folder}/ has no level in {table}')
            continue
        checks_views = folder.split('/')[0] in no_views or '_controller' in path.name
        for number, quote, target in includes(path):
            if quote == MACRO:
                faults.append(f'{shown}:{number}: includes through a macro ({target}): name the file')
                continue
            if name == 'core' and (target.startswith('/') or '..' in target.split('/')):
                # The core's bands compile against include roots of linked folders, where
                # ".." or a full path leads out of the band's root.
                faults.append(f'{shown}:{number}: includes "{target}" by a path out of its folder: '
                              f'name it from src/ ("core/<folder>/...")')
                continue
            found = resolve(src, path, quote, target, parts)
            if found is None:
                continue
            other = found.split('/', 1)[0]
            if other != name:
                if parts[other] >= parts[name]:
                    faults.append(f'{shown}:{number}: src/{name}/ (level {parts[name]}) includes "{target}" '
                                  f'from src/{other}/ (level {parts[other]}), which is not below it')
                continue
            if not has_table:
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


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    src = root / 'src'
    if not (src / 'LEVELS').is_file():
        print(f'no src/LEVELS below {root}')
        return 2
    faults = []
    parts, _, _, _ = read_levels(src, faults, 'src/LEVELS')
    for folder in sorted(path.name for path in src.iterdir() if path.is_dir()):
        if folder not in parts:
            faults.append(f'src/{folder}/ has no level in src/LEVELS')
    views = Views(src)
    for name in sorted(parts, key=lambda name: (parts[name], name)):
        if (src / name).is_dir():
            check_part(root, src, name, parts, views, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} fault(s) in the levels')
        return 1
    print('includes follow the levels')
    return 0


if __name__ == '__main__':
    sys.exit(main())
