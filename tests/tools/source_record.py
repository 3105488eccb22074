"""What the source checks (fixed_waits_check.py, timers_check.py) share: the record of the
places still to turn, which only shrinks, and their command line."""

import subprocess
import sys
import tempfile
from pathlib import Path


def read_record(path, what):
    """{(path, code): `what`} of the record; a missing record is empty."""
    entries = {}
    if path is None or not Path(path).is_file():
        return entries
    for line in Path(path).read_text(encoding='utf-8').splitlines():
        if not line.strip() or line.startswith('#'):
            continue
        parts = [part.strip() for part in line.split(' | ')]
        if len(parts) != 3 or not all(parts):
            raise SystemExit(f'{path}: a record line is "path | code | {what}": {line}')
        entries[(parts[0], parts[1])] = parts[2]
    return entries


def stale(record, used, noun):
    """A line for each recorded place that the sources no longer hold."""
    return [f'{path}: the recorded {noun} "{code}" is no longer there: take it out of the record'
            for path, code in sorted(set(record) - used)]


def main(offences, summary):
    """Runs `offences(root, record)` for `[ROOT] [--record FILE]` and prints what it found,
    then `summary(count)`; the status is 1 when anything was found."""
    arguments = sys.argv[1:]
    record = None
    if '--record' in arguments:
        at = arguments.index('--record')
        record = arguments[at + 1]
        del arguments[at:at + 2]
    root = arguments[0] if arguments else str(Path(__file__).resolve().parents[2])
    found = offences(root, record)
    for line in found:
        print(line)
    if found:
        print(summary(len(found)))
    return 1 if found else 0


def run_check(check, files, folder, record=None):
    """For the checks' own tests: runs the check program `check` on a tree of `files`
    ({path: text}) with `folder` in it, and with `record` as its record when given; returns
    (status, what it printed)."""
    with tempfile.TemporaryDirectory() as root:
        (Path(root) / folder).mkdir()
        for name, text in files.items():
            path = Path(root) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding='utf-8')
        command = [sys.executable, str(check), root]
        if record is not None:
            (Path(root) / 'record.txt').write_text(record, encoding='utf-8')
            command += ['--record', str(Path(root) / 'record.txt')]
        done = subprocess.run(command, capture_output=True, text=True, timeout=60)  # wait: hang guard
        return done.returncode, done.stdout
