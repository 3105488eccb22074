#!/usr/bin/env python3
"""Measures the approval hook as the agents run it: installed in a temporary home, run
through the shell with the agent's event on standard input.

First with nobody listening, the case of almost every tool call: the hook's wall time
beside the interpreter's own start (the same shell running "python -c pass"), mean and
median over --runs, in wall time and in processor time (steadier on a busy machine). Then, with a listener, how long a Write of a 10,000-line file of
repeated lines takes to reach the app as a request: a change the diff shows (200 lines
changed), and one it gives up on and marks as too large to show; then Writes of a few
very long lines (20 MB in all), which the diff gives up on by their size.
"""

import argparse
import json
import os
import random
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "resources", "Resources", "quillmoor_approval_hook.py")
INSTALLED = "~/.quillmoor/bin/quillmoor-approval-hook.py"
EVENT = {"session_id": "3f1c", "transcript_path": "/home/u/.claude/projects/p/3f1c.jsonl", "cwd": "/home/u/src/p",
         "permission_mode": "default", "hook_event_name": "PermissionRequest", "tool_name": "Bash",
         "tool_input": {"command": "npm test", "description": "Run the tests"},
         "permission_suggestions": [{"type": "addRules", "rules": [{"toolName": "Bash", "ruleContent": "npm test:*"}],
                                     "behavior": "allow", "destination": "localSettings"}]}


def cpu():
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    return used.ru_utime + used.ru_stime


def timed(command, data, env):
    """Wall time and processor time (shell and hook, user and system) of one run."""
    started, used = time.perf_counter(), cpu()
    subprocess.run(["/bin/sh", "-c", command], input=data, stdout=subprocess.DEVNULL, env=env, check=True)
    return time.perf_counter() - started, cpu() - used


def describe(name, runs):
    wall = [run[0] for run in runs]
    used = [run[1] for run in runs]
    print("%-32s wall mean %6.1f ms, median %6.1f ms; processor median %6.1f ms" % (
        name, 1000 * statistics.mean(wall), 1000 * statistics.median(wall), 1000 * statistics.median(used)))


def repeated_json(count, changed_every=0):
    lines = []
    for i in range(count):
        line = "    }," if i % 2 else '      "enabled": false,'
        if changed_every and i % changed_every == 0:
            line = '      "enabled": null,'
        lines.append(line + "\n")
    return "".join(lines)


def until_requested(home, env, python, event):
    """Seconds from the hook's start until its request is in the pending folder."""
    listener = os.path.join(home, ".quillmoor", "approvals", "listener")
    with open(listener, "w") as f:
        f.write('{"wait":60}')
    pending = os.path.join(home, ".quillmoor", "approvals", "pending")
    started = time.perf_counter()
    process = subprocess.Popen(["/bin/sh", "-c", "%s %s --timeout 60" % (python, INSTALLED)], stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, env=env, start_new_session=True)
    process.stdin.write(json.dumps(event).encode())
    process.stdin.close()
    took = None
    while process.poll() is None and time.perf_counter() - started < 300:
        names = [name for name in os.listdir(pending) if name.endswith(".json")] if os.path.isdir(pending) else []
        if names:
            took = time.perf_counter() - started
            with open(os.path.join(pending, names[0])) as f:
                detail = json.load(f)["detail"]
            break
        time.sleep(0.002)
    # The shell may have the hook as a child rather than exec it: end the whole group.
    os.killpg(process.pid, signal.SIGTERM)
    process.wait()
    while os.path.isdir(pending) and any(name.endswith(".json") for name in os.listdir(pending)):
        time.sleep(0.01)
    os.unlink(listener)
    if took is None:
        return None, None
    return took, detail


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=50)
    parser.add_argument("--python", default=sys.executable, help="the interpreter the hook was installed with")
    parser.add_argument("--script", default=SCRIPT, help="another version of the hook, to compare")
    args = parser.parse_args()
    home = tempfile.mkdtemp(prefix="hook-bench-")
    try:
        folder = os.path.join(home, ".quillmoor", "bin")
        os.makedirs(folder, mode=0o700)
        shutil.copy(args.script, os.path.join(folder, "quillmoor-approval-hook.py"))
        env = dict(os.environ, HOME=home)
        data = json.dumps(EVENT).encode()
        hook = "%s %s --timeout 300" % (args.python, INSTALLED)
        bare = "%s -c pass" % args.python
        timed(hook, data, env)
        timed(bare, data, env)
        hook_times, bare_times = [], []
        for _ in range(args.runs):
            hook_times.append(timed(hook, data, env))
            bare_times.append(timed(bare, data, env))
        print("nobody listening, %d runs:" % args.runs)
        describe("  the hook", hook_times)
        describe("  the interpreter's own start", bare_times)
        print("  the hook's own share: wall median %.1f ms, processor median %.1f ms" % tuple(
            1000 * (statistics.median(run[i] for run in hook_times) - statistics.median(run[i] for run in bare_times))
            for i in (0, 1)))

        os.makedirs(os.path.join(home, ".quillmoor", "approvals"), mode=0o700)
        target = os.path.join(home, "settings.json")
        rng = random.Random(7)
        braces = ["".join(rng.choice(("{\n", "}\n")) for _ in range(10000)) for _ in range(2)]
        cases = [
            ("200 of 10,000 repeated lines", repeated_json(10000), repeated_json(10000, 50)),
            ("10,000 braces shuffled", braces[0], braces[1]),
        ]
        print("a Write over a 10,000-line file, until the request is there:")
        for name, old, new in cases:
            with open(target, "w") as f:
                f.write(old)
            event = dict(EVENT, tool_name="Write", tool_input={"file_path": target, "content": new})
            took, detail = until_requested(home, env, args.python, event)
            if took is None:
                print("  %-32s no request within 300 s" % name)
                continue
            shown = "too large to show" if detail.get("omitted") and not detail["lines"] else \
                "+%d -%d" % (detail["added"], detail["removed"])
            print("  %-32s %6.2f s (%s)" % (name, took, shown))

        long_cases = [
            ("one 20 MB line, a new file", None, "x" * 20000000),
            ("five 4 MB lines, one replaced", "\n".join(("old %d " % i) * 600000 for i in range(5)),
             "\n".join(("old %d " % i if i != 2 else "new %d " % i) * 600000 for i in range(5))),
        ]
        print("a Write of very long lines, until the request is there:")
        for name, old, new in long_cases:
            if old is None:
                os.unlink(target)
            else:
                with open(target, "w") as f:
                    f.write(old)
            event = dict(EVENT, tool_name="Write", tool_input={"file_path": target, "content": new})
            took, detail = until_requested(home, env, args.python, event)
            if took is None:
                print("  %-32s no request within 300 s" % name)
                continue
            shown = "too large to show" if detail.get("omitted") and not detail["lines"] else \
                "+%d -%d" % (detail["added"], detail["removed"])
            print("  %-32s %6.2f s (%s)" % (name, took, shown))
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
