#!/usr/bin/env python3
"""The app's program holds none of the self-checks' code; the self-check program holds it.
Usage: self_check_symbols_check.py <Quillmoor> <quillmoor-self-check>"""

import subprocess
import sys

# Names only the self-checks define: their front door, their module table and their installs.
MARKS = ('quillmoor::QuillmoorCommandLineDiagnostics::', 'quillmoor::ModuleDiagnostics::',
         'quillmoor::installDiagnostics()')


def defined(program):
    result = subprocess.run(['nm', '--defined-only', '-C', program], capture_output=True, text=True, check=True)
    return [line.split(' ', 2)[-1] for line in result.stdout.splitlines()]


def marked(names):
    return sorted({name for name in names for mark in MARKS if mark in name})


def main():
    app, checks = sys.argv[1], sys.argv[2]
    leaked = marked(defined(app))
    if leaked:
        print(f'{app} holds self-check code:', *leaked[:20], sep='\n  ')
        return 1
    if not marked(defined(checks)):
        print(f'{checks} holds no self-check code: the check above proves nothing')
        return 1
    print('the app holds no self-check code')
    return 0


if __name__ == '__main__':
    sys.exit(main())
