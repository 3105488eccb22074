#!/usr/bin/env python3
"""Measures the collector on a large home: 50 sessions with 500 MB of Claude Code
transcripts, five of them growing every second, the collector at interval 2.

Prints the first sample's time, then the collector's CPU share (user + system, from
/proc/<pid>/stat) and resident memory after the first sample, beside what re-reading
every transcript on each tick would cost. Smaller runs: --sessions, --megabytes,
--seconds.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "resources", "collector"))
import assemble  # noqa: E402  (the collector's parts, joined as the build joins them)

# The collector as it runs: its parts joined into one script.
SCRIPT = assemble.script_path()


def line(session, i, now):
    stamp = time.strftime("%Y-%m-%dT%H:%M:%S.000Z", time.gmtime(now))
    return json.dumps({
        "type": "assistant", "sessionId": session, "cwd": "/home/u/src/p", "timestamp": stamp, "requestId": "r%d" % i,
        "message": {"id": "m%d" % i, "role": "assistant", "model": "claude-sonnet-4-5",
                    "usage": {"input_tokens": 10, "cache_read_input_tokens": 900, "output_tokens": 40},
                    "content": [{"type": "text", "text": "x" * 900}]}}) + "\n"


def ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def rss(pid):
    with open("/proc/%d/status" % pid) as f:
        for entry in f:
            if entry.startswith("VmRSS:"):
                return int(entry.split()[1]) * 1024
    return 0


def measure(pid, seconds):
    """Share of one core the process used over `seconds`, and its resident peak."""
    hz = os.sysconf("SC_CLK_TCK")
    before, at = ticks(pid), time.time()
    peak = 0
    while time.time() - at < seconds:
        time.sleep(1)
        peak = max(peak, rss(pid))
    used = (ticks(pid) - before) / hz
    return 100.0 * used / (time.time() - at), peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sessions", type=int, default=50)
    parser.add_argument("--megabytes", type=int, default=500)
    parser.add_argument("--seconds", type=int, default=60)
    args = parser.parse_args()
    home = tempfile.mkdtemp(prefix="collector-bench-")
    try:
        folder = os.path.join(home, ".claude", "projects", "-home-u-src-p")
        os.makedirs(folder)
        now = time.time()
        per_file = args.megabytes * 1024 * 1024 // args.sessions
        paths = []
        for s in range(args.sessions):
            path = os.path.join(folder, "session-%03d.jsonl" % s)
            with open(path, "w") as f:
                written = i = 0
                while written < per_file:
                    text = line("session-%03d" % s, i, now)
                    f.write(text)
                    written += len(text)
                    i += 1
            paths.append(path)

        started = time.time()
        process = subprocess.Popen([sys.executable, "-u", SCRIPT, "--interval", "2", "--no-approvals"],
                                   stdout=subprocess.PIPE, env=dict(os.environ, HOME=home))
        process.stdout.readline()
        first = time.time() - started
        stop = threading.Event()

        def drain():
            for _ in process.stdout:
                pass

        def grow():
            i = 0
            while not stop.is_set():
                for path in paths[:5]:
                    with open(path, "a") as f:
                        f.write(line("grow", 10 ** 7 + i, time.time()))
                i += 1
                stop.wait(1)

        threading.Thread(target=drain, daemon=True).start()
        grower = threading.Thread(target=grow, daemon=True)
        grower.start()
        share, peak = measure(process.pid, args.seconds)
        stop.set()
        process.terminate()
        process.wait()

        # What a collector that re-read every transcript on each tick would spend.
        reread = time.time()
        for path in paths:
            with open(path, "rb") as f:
                for entry in f:
                    json.loads(entry)
        full = time.time() - reread
        print("first sample: %.2f s" % first)
        print("after the first sample: %.2f %% of one core, %.1f MiB resident at most" % (share, peak / 2**20))
        print("re-reading every transcript each tick: %.1f %% of one core (%.1f s per tick)" % (100.0 * full / 2, full))
        print("ratio: %.0fx" % ((100.0 * full / 2) / max(share, 0.01)))
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
