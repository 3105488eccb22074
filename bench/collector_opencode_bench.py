#!/usr/bin/env python3
"""Measures the collector on a large OpenCode database: 64 sessions of 400 messages
each, one message of three sessions rewritten every second as OpenCode does while it
streams, the collector at interval 2.

Prints the collector's CPU share (user + system) and resident memory after the first
sample. Smaller runs: --sessions, --messages, --seconds.
"""

import argparse
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

from collector_bench import SCRIPT, measure


def message(i, ms, done=True):
    times = {"created": ms - 600000 + i * 1000}
    if done:
        times["completed"] = times["created"] + 900
    return json.dumps({
        "id": "msg_%04d" % i, "role": "assistant" if i % 2 else "user", "time": times,
        "modelID": "claude-sonnet-4-5", "providerID": "anthropic", "mode": "build", "path": {"cwd": "/home/u/src/p", "root": "/home/u/src/p"},
        "system": ["x" * 600], "cost": 0.0123,
        "tokens": {"input": 12, "output": 340, "reasoning": 0, "cache": {"read": 21000, "write": 800}}})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sessions", type=int, default=64)
    parser.add_argument("--messages", type=int, default=400)
    parser.add_argument("--seconds", type=int, default=60)
    args = parser.parse_args()
    home = tempfile.mkdtemp(prefix="collector-opencode-bench-")
    try:
        folder = os.path.join(home, ".local", "share", "opencode")
        os.makedirs(folder)
        path = os.path.join(folder, "opencode.db")
        db = sqlite3.connect(path, check_same_thread=False)
        db.executescript("""
            PRAGMA journal_mode=WAL;
            CREATE TABLE session (id TEXT PRIMARY KEY, project_id TEXT, parent_id TEXT, directory TEXT, title TEXT,
                                  time_created INTEGER, time_updated INTEGER);
            CREATE TABLE message (id TEXT PRIMARY KEY, session_id TEXT, time_created INTEGER, time_updated INTEGER,
                                  data TEXT);
            CREATE INDEX message_session_idx ON message (session_id);
        """)
        ms = int(time.time() * 1000)
        for s in range(args.sessions):
            db.execute("INSERT INTO session VALUES (?,?,?,?,?,?,?)",
                       ("ses_%03d" % s, "p", None, "/home/u/src/p%d" % s, "Session %d" % s, ms - 900000, ms - s * 1000))
            db.executemany("INSERT INTO message VALUES (?,?,?,?,?)",
                           [("ses_%03d_msg_%04d" % (s, i), "ses_%03d" % s, ms - 600000 + i * 1000, ms - 600000 + i * 1000,
                             message(i, ms)) for i in range(args.messages)])
        db.commit()

        process = subprocess.Popen([sys.executable, "-u", SCRIPT, "--interval", "2", "--no-approvals"],
                                   stdout=subprocess.PIPE, env=dict(os.environ, HOME=home))
        process.stdout.readline()
        stop = threading.Event()

        def drain():
            for _ in process.stdout:
                pass

        def stream():
            # The newest message of three sessions grows while it is written.
            while not stop.is_set():
                now = int(time.time() * 1000)
                for s in range(3):
                    db.execute("UPDATE message SET data = ?, time_updated = ? WHERE id = ?",
                               (message(args.messages - 1, now, done=False), now, "ses_%03d_msg_%04d" % (s, args.messages - 1)))
                    db.execute("UPDATE session SET time_updated = ? WHERE id = ?", (now, "ses_%03d" % s))
                db.commit()
                stop.wait(1)

        threading.Thread(target=drain, daemon=True).start()
        writer = threading.Thread(target=stream, daemon=True)
        writer.start()
        share, peak = measure(process.pid, args.seconds)
        stop.set()
        writer.join()
        process.terminate()
        process.wait()
        db.close()
        print("OpenCode, %d sessions x %d messages: %.2f %% of one core, %.1f MiB resident at most"
              % (args.sessions, args.messages, share, peak / 2**20))
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
