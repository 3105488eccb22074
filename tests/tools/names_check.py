#!/usr/bin/env python3
"""Checks that a function keeps one folder name from the core to the tests.

- Each folder of a function in the app (controllers/<f>, views/<f>, store/<f>) and each
  test folder (tests/core/<f>, tests/app/<f>) is named as a folder of src/core or of
  src/app, unless APP_ONLY lists it with the reason it has no core model.
- A test file named after a source (<name>_test.cpp for <name>.h or <name>.cpp) lies in
  the test folder of that source's function: tests/core/<f>/ for src/core/<f>/, and
  tests/app/<f>/ for src/app/<f>/, src/app/controllers/<f>/, views/<f>/ or store/<f>/.
- A file in a function's folder is not named for another function: its name neither
  begins nor ends with another function's name, and no type it defines at the top level
  ends with one (the crown's chime is AlertChime, not AlertSounds), unless OTHER_NAMED
  gives the reason.
- No file name, top-level type or object name uses a function's old name (OLD_NAMES).
- Every test program of tests/CMakeLists.txt is named after the one folder its tests lie
  in: <part>_<folder>[_x11]_tests for tests/<part>/.../<folder>/, or mcp_tests for
  tests/mcp/, unless GATHERED gives the reason it runs several.

Prints each fault and exits 1 when there is one.
Usage: names_check.py [source root]  (the folder holding src/ and tests/)
"""

import re
import sys
from pathlib import Path

# Functions of the app alone, with no folder in the core.
APP_ONLY = {
    'location': 'the desktop\'s location service, which weather and flights ask',
    'gallery': 'the gallery of the app\'s own controls, a design tool',
    'settings': 'the settings window, whose pages lie in settings_pages/',
}
SPLIT = ('controllers', 'views', 'store')
# Core folders that are levels shared by the functions rather than functions
# (src/core/LEVELS): a file may be named for them anywhere.
SHARED = {'foundation', 'sessions', 'network', 'notices', 'curtain', 'panel', 'modules', 'mcp', 'diagnostics'}
# Files and top-level types of a function named for another one, with the reason.
OTHER_NAMED = {
    'inbox_status_strip': 'the sources\' strip atop the inbox, built of their view parts',
    'Removal': 'the hooks\' removal of their own entries from an agent\'s settings',
}
# Old names of functions, which no file, type or object name may use any more.
OLD_NAMES = {'fleet': 'machines', 'perspective': 'year_view', 'year_and_life': 'year_view'}
# Test programs that run the tests of several folders, with the reason.
GATHERED = {
    'app_shell_tests': 'the shell and the entry both launch the real program',
    'app_settings_tests': 'the settings window and the pages that fill it',
    'app_ui_tests': 'the controls and the gallery that shows them',
    'app_control_walk_x11_tests': 'every area\'s controls used through real input',
    'app_utilities_x11_tests': 'the colour picker and the shelf\'s drag-out under XTest',
}
TYPE = re.compile(r'^(?:class|struct|enum class|enum|namespace)\s+([A-Za-z]\w*)[^;{]*\{', re.MULTILINE)
OBJECT_NAME = re.compile(r'setObjectName\((?:QStringLiteral\(|u)?"([^"]*)"')
CALL = re.compile(r'^\s*(\w+)\s*\(([^)]*)\)', re.MULTILINE)


def folders(path):
    return sorted(child.name for child in path.iterdir() if child.is_dir()) if path.is_dir() else []


def function_of(source):
    """(part, function) of a source path relative to src/."""
    parts = source.parts
    if parts[0] == 'app' and len(parts) > 3 and parts[1] in SPLIT:
        return 'app', parts[2]
    return parts[0], parts[1] if len(parts) > 2 else '.'


def words(name):
    """The lower-case words of a snake_case, kebab-case or CamelCase name."""
    spaced = re.sub(r'(?<=[a-z0-9])(?=[A-Z])|(?<=[A-Z])(?=[A-Z][a-z])', '_', name)
    return [word for word in re.split(r'[^A-Za-z0-9]+', spaced.lower()) if word]


def holds(name, old):
    """True when the words of `old` stand in a row among the words of `name`."""
    have, want = words(name), old.split('_')
    return any(have[at:at + len(want)] == want for at in range(len(have)))


def named_for(name, function, begins=True):
    """True when `name` begins (if asked) or ends with the words of `function`."""
    have, want = words(name), function.split('_')
    return have[-len(want):] == want or (begins and have[:len(want)] == want)


def function_folders(root):
    """(function, folder) for each folder of a function in the sources and the tests."""
    src, tests = root / 'src', root / 'tests'
    for name in folders(src / 'core'):
        yield name, src / 'core' / name
    for place in SPLIT:
        for name in folders(src / 'app' / place):
            yield name, src / 'app' / place / name
    for part in ('core', 'app'):
        for name in folders(tests / part):
            yield name, tests / part / name


def other_names(root, functions):
    faults = []
    for function, folder in function_folders(root):
        if function not in functions:
            continue
        for path in sorted(folder.rglob('*')):
            if not path.is_file():
                continue
            stem = path.name.split('.')[0]
            stem = stem[:-len('_test')] if stem.endswith('_test') else stem
            rel = path.relative_to(root).as_posix()
            for other in sorted(functions - {function}):
                if stem not in OTHER_NAMED and named_for(stem, other):
                    faults.append(f'{rel}: a file of {function} named for {other}')
            if path.suffix not in ('.h', '.cpp'):
                continue
            for kind in sorted(set(TYPE.findall(path.read_text(errors='replace')))):
                for other in sorted(functions - {function}):
                    if kind not in OTHER_NAMED and named_for(kind, other, begins=False):
                        faults.append(f'{rel}: {kind}, a type of {function}, is named for {other}')
    return faults


def old_names(root):
    faults = []
    for top in ('src', 'tests', 'resources', 'docs', 'scripts'):
        for path in sorted((root / top).rglob('*')):
            rel = path.relative_to(root).as_posix()
            for old, function in OLD_NAMES.items():
                if holds(path.name.split('.')[0], old):
                    faults.append(f'{rel}: named "{old}", the old name of {function}')
            if not path.is_file() or path.suffix not in ('.h', '.cpp'):
                continue
            text = path.read_text(errors='replace')
            found = [(kind, 'type') for kind in TYPE.findall(text)] + \
                    [(name, 'object name') for name in OBJECT_NAME.findall(text)]
            for name, what in sorted(set(found)):
                first = words(name)[:1]
                for old, function in OLD_NAMES.items():
                    if first == old.split('_')[:1] and holds(name, old) or (what == 'type' and holds(name, old)):
                        faults.append(f'{rel}: the {what} {name} uses "{old}", the old name of {function}')
    return faults


def test_programs(tests):
    """{program: [source globs relative to tests/]} of tests/CMakeLists.txt: each
    quillmoor_add_test, and each executable built from *_test.cpp files. A name made in a
    foreach over literal words is made for each; over a list, for a stand-in folder."""
    lists = tests / 'CMakeLists.txt'
    if not lists.is_file():
        return {}
    text = '\n'.join(line for line in lists.read_text().splitlines() if not line.lstrip().startswith('#'))
    programs, loops, in_function = {}, [], False
    for call, args in CALL.findall(text):
        call, args = call.lower(), args.split()
        if call in ('function', 'macro'):
            in_function = True
        elif call in ('endfunction', 'endmacro'):
            in_function = False
        elif call == 'foreach' and args:
            values = args[1:] if args[1:] and not args[1].startswith('${') else ['stand_in']
            loops.append((args[0], values))
        elif call == 'endforeach' and loops:
            loops.pop()
        if in_function or not args or call not in ('quillmoor_add_test', 'add_executable', 'target_sources'):
            continue
        variants = [{}]
        for name, values in loops:
            variants = [{**known, name: value} for known in variants for value in values]
        for known in variants:
            words_ = [re.sub(r'\$\{(\w+)\}', lambda m: known.get(m.group(1), m.group(0)), arg) for arg in args]
            name, sources = words_[0], [arg for arg in words_[1:] if arg.endswith('_test.cpp')]
            if call == 'quillmoor_add_test':
                programs.setdefault(name, []).extend(arg for arg in words_[1:] if arg not in ('APP', 'SERIAL'))
            elif call == 'add_executable' and sources:
                programs.setdefault(name, []).extend(sources)
            elif call == 'target_sources' and name in programs:
                programs[name].extend(sources)
    return programs


def program_names(root):
    faults = []
    tests = root / 'tests'
    for program, sources in sorted(test_programs(tests).items()):
        if program in GATHERED:
            continue
        match = re.fullmatch(r'(core|app)_(\w+?)(?:_x11)?_tests|(mcp)_tests', program)
        if not match:
            faults.append(f'tests/CMakeLists.txt: test program {program} is not named <part>_<folder>_tests')
            continue
        part, folder = (match.group(1), match.group(2)) if match.group(1) else (match.group(3), None)
        away = [source for source in sources if source.split('/')[0] != part or
                (folder is not None and folder not in source.split('/')[1:-1])]
        if away:
            faults.append(f'tests/CMakeLists.txt: test program {program} runs {", ".join(away)}; '
                          f'a program runs the tests of the one folder it is named after')
        elif folder is not None and folder != 'stand_in' and \
                not any(path.is_dir() and path.name == folder for path in (tests / part).rglob('*')):
            faults.append(f'tests/CMakeLists.txt: test program {program}: tests/{part}/ has no folder "{folder}"')
    return faults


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
    functions = (set(folders(src / 'core')) | {name for place in SPLIT for name in folders(src / 'app' / place)}
                 | set(APP_ONLY)) - SHARED - {'settings'}
    faults += other_names(root, functions) + old_names(root) + program_names(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} fault(s) in the names')
        return 1
    print('each function keeps one folder name')
    return 0


if __name__ == '__main__':
    sys.exit(main())
