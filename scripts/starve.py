#!/usr/bin/env python3
"""Runs a command while its processes are stopped for long stretches (SIGSTOP, SIGCONT).

Every process the command starts is stopped and continued together, over and over: a
short running stretch, then a long stop. The servers a test starts (X, buses, sound,
speech, calendar, sshd and the tests' fake services) are spared with everything they
start, since they stand for the rest of the machine, which goes on while a test waits for
a processor. Whatever a test times by the real clock instead of its event shows at once.
scripts/starve.sh is the way in; docs/development.md tells how to use it.
"""

import argparse
import os
import re
import signal
import subprocess
import sys

# Servers and peers, by the name the kernel keeps (at most 15 characters).
SPARED = {
    'Xvfb', 'Xorg', 'dbus-daemon', 'dbus-broker', 'dbus-broker-lau', 'pulseaudio', 'pipewire',
    'speech-dispatch', 'sd_espeak-ng', 'sd_espeak', 'sd_dummy', 'sd_generic', 'espeak-ng',
    'evolution-sourc', 'evolution-calen', 'evolution-addre', 'evolution-alarm', 'goa-daemon',
    'gnome-keyring-d', 'sshd', 'xdg-desktop-por', 'at-spi-bus-laun', 'at-spi2-registr',
    # Other programs on the desktop the tests talk to.
    'clipboard_owner', 'drag_source_win', 'drop_target_win',
}
# A program whose file name starts so is a fake service (fake_geoclue, fake_secret_service.py).
SPARED_PREFIX = 'fake_'
# Interpreters, whose script names the service.
INTERPRETER = re.compile(r'^(python[0-9.]*|node|nodejs|perl|sh|bash|dash)$')


def read_process(pid, proc='/proc'):
    """(parent pid, name) of one process, or None once it is gone."""
    try:
        with open(os.path.join(proc, str(pid), 'stat'), 'rb') as f:
            stat = f.read().decode('utf-8', 'replace')
    except OSError:
        return None
    # The name sits in brackets and may hold spaces or brackets itself.
    open_at, close_at = stat.find('('), stat.rfind(')')
    if open_at < 0 or close_at < 0:
        return None
    fields = stat[close_at + 2:].split()
    if len(fields) < 2:
        return None
    return int(fields[1]), stat[open_at + 1:close_at]


def read_processes(proc='/proc'):
    """pid -> (parent pid, name) of every process."""
    table = {}
    for entry in os.listdir(proc):
        if entry.isdigit() and (process := read_process(entry, proc)) is not None:
            table[int(entry)] = process
    return table


def read_again(table, pids, read=read_process):
    """The table with the entries of `pids` read again (left out once gone)."""
    table = dict(table)
    for pid in pids:
        process = read(pid)
        if process is None:
            table.pop(pid, None)
        else:
            table[pid] = process
    return table



def read_arguments(pid, proc='/proc'):
    try:
        with open(os.path.join(proc, str(pid), 'cmdline'), 'rb') as f:
            return [a.decode('utf-8', 'replace') for a in f.read().split(b'\0') if a]
    except OSError:
        return []


def is_spared(name, arguments, spared):
    if name in spared or name.startswith(SPARED_PREFIX):
        return True
    programs = arguments[:1]
    if INTERPRETER.match(name) or (arguments and INTERPRETER.match(os.path.basename(arguments[0]))):
        # The script an interpreter runs: its first argument that is no option.
        programs = [a for a in arguments[1:] if not a.startswith('-')][:1]
    return any(os.path.basename(p).startswith(SPARED_PREFIX) or os.path.basename(p) in spared
               for p in programs)


def victims(root, table, spared, arguments_of=read_arguments, include_root=True):
    """The root and its descendants, leaving out each spared process with all it started."""
    children = {}
    for pid, (parent, _name) in table.items():
        children.setdefault(parent, []).append(pid)
    found = []
    pending = [root]
    while pending:
        pid = pending.pop()
        if pid not in table:
            continue
        if pid != root and is_spared(table[pid][1], arguments_of(pid), spared):
            continue
        if pid != root or include_root:
            found.append(pid)
        pending.extend(children.get(pid, []))
    return found


def send(pids, number):
    for pid in pids:
        try:
            os.kill(pid, number)
        except (ProcessLookupError, PermissionError):
            pass


def stop_tree(root, spared, stopped, include_root=True, read_all=read_processes, read=read_process,
              arguments_of=read_arguments, signal_to=send):
    """Stops the root's tree but the spared, listing in `stopped` (before they stop, so a
    signal handler can always continue them) what stays stopped. A process takes a server's
    name when it runs the server's program or renames itself, so a name read before the stop
    may be out of date: each is read again just before the stop, and once more after it, when
    a stopped process can no longer change it; one found spared then runs on."""
    table = read_all()
    table = read_again(table, victims(root, table, spared, arguments_of, include_root), read)
    stopped[:] = victims(root, table, spared, arguments_of, include_root)
    signal_to(stopped, signal.SIGSTOP)
    table = read_again(table, stopped, read)
    kept = set(victims(root, table, spared, arguments_of, include_root))
    freed = [pid for pid in stopped if pid not in kept]
    stopped[:] = [pid for pid in stopped if pid in kept]
    signal_to(freed, signal.SIGCONT)


def ended_within(child, seconds):
    try:
        child.wait(timeout=seconds)
        return True
    except subprocess.TimeoutExpired:
        return False


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--stop', type=float, default=1.2, help='seconds each stop lasts (default 1.2)')
    parser.add_argument('--run', type=float, default=0.3, help='seconds each running stretch lasts (default 0.3)')
    parser.add_argument('--spare', action='append', default=[], metavar='NAME',
                        help='another program name to leave running, with what it starts')
    parser.add_argument('--spare-root', action='store_true',
                        help='stop only what the command starts, not the command itself (as for ctest)')
    parser.add_argument('command', nargs=argparse.REMAINDER)
    options = parser.parse_args(argv)
    command = options.command[1:] if options.command[:1] == ['--'] else options.command
    if not command:
        parser.error('no command given')
    if options.stop <= 0 or options.run <= 0:
        parser.error('--stop and --run take a positive number of seconds')
    spared = SPARED | {name[:15] for name in options.spare}

    # In a session of its own: a process group that loses its last parent outside it while a
    # member is stopped gets a hang-up from the kernel, as when the shell that started this
    # run exits. The command's group never has such a parent, so it never loses one.
    child = subprocess.Popen(command, start_new_session=True)
    stopped = []

    def resume_and_forward(number, _frame):
        send(stopped, signal.SIGCONT)
        stopped.clear()
        send([child.pid], number)

    # Out of the terminal's session, the command hears of Ctrl-C and a hang-up from here.
    signal.signal(signal.SIGINT, resume_and_forward)
    signal.signal(signal.SIGTERM, resume_and_forward)
    signal.signal(signal.SIGHUP, resume_and_forward)
    cycles = 0
    try:
        while not ended_within(child, options.run):
            stop_tree(child.pid, spared, stopped, include_root=not options.spare_root)
            cycles += 1
            # The command may end in a stop only when it is spared itself (ctest).
            ended = ended_within(child, options.stop)
            send(stopped, signal.SIGCONT)
            stopped.clear()
            if ended:
                break
    finally:
        send(stopped, signal.SIGCONT)
    status = child.wait()
    print(f'starve: {cycles} stops of {options.stop:g} s, running {options.run:g} s between them; '
          f'exit status {status}', file=sys.stderr)
    return status if status >= 0 else 128 - status


if __name__ == '__main__':
    sys.exit(main())
