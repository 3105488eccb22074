#!/usr/bin/env python3
"""A stand-in for `codex app-server`: answers the bridge's JSON-RPC lines.

Steered by the environment: FAKE_CODEX_LOG (a file that gets every message received
and the events of its life, one JSON object per line), FAKE_CODEX_STATUS (the session
status, "idle" by default), FAKE_CODEX_TURN_STATUS (the newest turn's status,
"inProgress" by default), FAKE_CODEX_SILENT (methods left unanswered, comma-separated),
FAKE_CODEX_ERROR (a method answered with an error), FAKE_CODEX_ASK ("1": ask the
client for an approval before answering thread/read), FAKE_CODEX_TURN_UNTIL (a file: a
started or steered turn runs until it exists, so a test decides when it ends; without it
the turn runs until the server is ended).
"""

import json
import os
import signal
import sys
import threading
import time

# Re-entrant: the SIGTERM handler runs on the main thread, maybe inside log().
LOCK = threading.RLock()
LOG = os.environ.get("FAKE_CODEX_LOG")
TURN_UNTIL = os.environ.get("FAKE_CODEX_TURN_UNTIL")


def log(entry):
    if LOG:
        with LOCK, open(LOG, "a") as f:
            f.write(json.dumps(entry) + "\n")


def send(message):
    with LOCK:
        try:
            sys.stdout.write(json.dumps(message, separators=(",", ":")) + "\n")
            sys.stdout.flush()
        except OSError:
            pass


def finish_turn(thread_id, turn_id):
    if not TURN_UNTIL:
        return
    # Bounded all the same: a test that never lets the turn end fails, not hangs.
    deadline = time.monotonic() + 300
    while not os.path.exists(TURN_UNTIL) and time.monotonic() < deadline:
        time.sleep(0.02)  # wait: poll
    # Logged first: whoever reads the notification (and ends this server for it) finds
    # the turn's end already in the log.
    log({"event": "turn completed", "at": time.time()})
    send({"jsonrpc": "2.0", "method": "turn/completed",
          "params": {"threadId": thread_id, "turn": {"id": turn_id, "status": "completed"}}})


def answer(message):
    method = message.get("method")
    params = message.get("params") or {}
    thread_id = params.get("threadId")
    if method == "initialize":
        return {"userAgent": "fake-codex/0.0"}
    if method == "thread/read":
        if os.environ.get("FAKE_CODEX_ASK") == "1":
            send({"jsonrpc": "2.0", "method": "thread/status/changed", "params": {}})
            send({"jsonrpc": "2.0", "id": 900, "method": "item/commandExecution/requestApproval",
                  "params": {"threadId": thread_id}})
        return {"thread": {"id": thread_id, "status": {"type": os.environ.get("FAKE_CODEX_STATUS", "idle")}}}
    if method == "thread/turns/list":
        return {"data": [{"id": "turn-1", "status": os.environ.get("FAKE_CODEX_TURN_STATUS", "inProgress")}],
                "nextCursor": None}
    if method == "thread/resume":
        return {"thread": {"id": thread_id}}
    if method in ("turn/start", "turn/steer"):
        turn = "turn-2" if method == "turn/start" else params.get("expectedTurnId")
        threading.Thread(target=finish_turn, args=(thread_id, turn), daemon=True).start()
        return {"turn": {"id": turn, "status": "inProgress"}}
    return {}


def main():
    if sys.argv[1:] != ["app-server"]:
        sys.stderr.write("fake codex: only app-server\n")
        return 2
    signal.signal(signal.SIGTERM, lambda *_: (log({"event": "terminated", "at": time.time()}), os._exit(0)))
    log({"event": "started", "pid": os.getpid()})
    silent = set(filter(None, os.environ.get("FAKE_CODEX_SILENT", "").split(",")))
    failing = os.environ.get("FAKE_CODEX_ERROR")
    for line in sys.stdin:
        message = json.loads(line)
        log(message)
        if "id" not in message or "method" not in message:
            continue
        if message["method"] in silent:
            continue
        if message["method"] == failing:
            send({"jsonrpc": "2.0", "id": message["id"], "error": {"code": -32000, "message": "boom"}})
            continue
        send({"jsonrpc": "2.0", "id": message["id"], "result": answer(message)})
    log({"event": "input closed", "at": time.time()})
    # Stays until it is ended, as a server that ignores its closed input would.
    while True:
        signal.pause()


if __name__ == "__main__":
    sys.exit(main())
