#!/usr/bin/env python3
"""Checks that a function keeps one folder name from the core to the tests.

- Each folder of a function in the app (controllers/<f>, views/<f>, store/<f>) and each
  test folder (tests/core/<f>, tests/app/<f>) is named as a folder of src/core or of
  src/app, unless APP_ONLY lists it with the reason it has no core model.
- A test file named after a source (<name>_test.cpp for <name>.h or <name>.cpp) lies in
  the test folder of that source's function: tests/core/<f>/ for src/core/<f>/, and
  tests/app/<f>/ for src/app/<f>/, src/app/controllers/<f>/, views/<f>/ or store/<f>/.

Prints each fault and exits 1 when there is one.
Usage: names_check.py [source root]  (the folder holding src/ and tests/)
"""

import sys
from pathlib import Path

# Functions of the app alone, with no folder in the core.
APP_ONLY = {
    'location': 'the desktop\'s location service, which weather and flights ask',
    'gallery': 'the gallery of the app\'s own controls, a design tool',
    'settings': 'the settings window, whose pages lie in settings_pages/',
}
SPLIT = ('controllers', 'views', 'store')


def folders(path):
    return sorted(child.name for child in path.iterdir() if child.is_dir()) if path.is_dir() else []


def function_of(source):
    """(part, function) of a source path relative to src/."""
    parts = source.parts
    if parts[0] == 'app' and len(parts) > 3 and parts[1] in SPLIT:
        return 'app', parts[2]
    return parts[0], parts[1] if len(parts) > 2 else '.'


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    src, tests = root / 'src', root / 'tests'
    known = set(folders(src / 'core')) | set(folders(src / 'app')) | set(APP_ONLY)
    faults = []
    places = [src / 'app' / name for name in SPLIT] + [tests / 'core', tests / 'app']
    for place in places:
        for name in folders(place):
            if name not in known:
                faults.append(f'{(place / name).relative_to(root).as_posix()}/: no folder of src/core or src/app '
                              f'is named "{name}"')
    for name in folders(tests / 'core'):
        if not (src / 'core' / name).is_dir():
            faults.append(f'tests/core/{name}/: src/core has no folder "{name}"')
    sources = {}
    for path in src.rglob('*'):
        if path.suffix in ('.h', '.cpp') and path.is_file():
            sources.setdefault(path.stem, []).append(path.relative_to(src))
    for test in sorted(tests.rglob('*_test.cpp')):
        rel = test.relative_to(tests)
        if rel.parts[0] not in ('core', 'app') or len(rel.parts) < 3:
            continue
        subjects = [path for path in sources.get(test.name[:-len('_test.cpp')], []) if path.parts[0] == rel.parts[0]]
        homes = sorted({function_of(path) for path in subjects})
        if subjects and (rel.parts[0], rel.parts[1]) not in homes:
            wanted = ' or '.join(f'tests/{part}/{function}/' for part, function in homes)
            faults.append(f'tests/{rel.as_posix()}: tests {", ".join(p.as_posix() for p in sorted(subjects))}; '
                          f'it belongs in {wanted}')
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} fault(s) in the names')
        return 1
    print('each function keeps one folder name')
    return 0


if __name__ == '__main__':
    sys.exit(main())
