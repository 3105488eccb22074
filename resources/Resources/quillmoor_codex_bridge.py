#!/usr/bin/env python3
# Quillmoor's Codex bridge: the app runs it over ssh to hand follow-up prompts to
# Codex on this machine. It starts `codex app-server` and relays JSON-RPC lines both
# ways: standard input to the server, the server's answers to standard output.
#
# It arrives as "python3 -u -c <script>", so it relies on nothing beside itself and on
# the standard library only. The server's own requests (approvals, questions) are
# refused here: a prompt sent from the app never approves anything. When standard input
# closes the bridge ends, unless it started or steered a turn: then it lets ssh go and
# keeps the server alive until that turn completes, 30 minutes at most.

import glob
import json
import os
import select
import shutil
import signal
import subprocess
import sys
import threading
import time

TURN_METHODS = ("turn/start", "turn/steer")
TURN_WAIT = 30 * 60
MAX_LINE = 8 * 1024 * 1024


def find_codex():
    """`codex` on PATH, then in the usual per-user install folders."""
    found = shutil.which("codex")
    if found:
        return found
    home = os.path.expanduser("~")
    places = [os.path.join(home, ".local", "bin", "codex"),
              os.path.join(home, ".npm-global", "bin", "codex"),
              os.path.join(home, ".npm", "bin", "codex")]
    prefix = os.environ.get("NPM_CONFIG_PREFIX") or os.environ.get("npm_config_prefix")
    if prefix:
        places.insert(1, os.path.join(prefix, "bin", "codex"))
    nvm = os.environ.get("NVM_DIR") or os.path.join(home, ".nvm")
    versions = glob.glob(os.path.join(nvm, "versions", "node", "*", "bin", "codex"))
    places.extend(sorted(versions, key=version_key, reverse=True))
    for place in places:
        if os.path.isfile(place) and os.access(place, os.X_OK):
            return place
    return None


def version_key(path):
    name = os.path.basename(os.path.dirname(os.path.dirname(path))).lstrip("v")
    parts = []
    for field in name.split("."):
        parts.append(int(field) if field.isdigit() else -1)
    return parts


def parse(line):
    try:
        message = json.loads(line)
    except ValueError:
        return None
    return message if isinstance(message, dict) else None


class Bridge:
    def __init__(self, server):
        self.server = server
        self.lock = threading.Lock()
        self.turn_requests = set()  # ids of turn requests not yet answered
        self.turn_running = False
        self.output_open = True
        self.input_closed = threading.Event()
        self.server_ended = False
        self.stop_pumping = False

    # --- app to server ---

    def read_app(self):
        try:
            for raw in sys.stdin.buffer:
                message = parse(raw)
                if message is not None and message.get("method") in TURN_METHODS and "id" in message:
                    with self.lock:
                        self.turn_requests.add(json.dumps(message["id"]))
                if not self.to_server(raw if raw.endswith(b"\n") else raw + b"\n"):
                    break
        except (OSError, ValueError):
            pass
        self.input_closed.set()

    def to_server(self, data):
        with self.lock:
            try:
                self.server.stdin.write(data)
                self.server.stdin.flush()
                return True
            except (OSError, ValueError):
                return False

    # --- server to app ---

    def to_app(self, data):
        with self.lock:
            if not self.output_open:
                return
            try:
                sys.stdout.buffer.write(data)
                sys.stdout.buffer.flush()
            except (OSError, ValueError):
                self.output_open = False

    def refuse(self, message):
        answer = {"jsonrpc": "2.0", "id": message["id"],
                  "error": {"code": -32601, "message": "Quillmoor does not answer Codex requests over this bridge."}}
        self.to_server((json.dumps(answer, separators=(",", ":")) + "\n").encode())

    def pump(self, done):
        """Handles the server's lines until it ends or `done()` says so."""
        fd = self.server.stdout.fileno()
        pending = b""
        skipping = False
        while not done():
            ready, _, _ = select.select([fd], [], [], 0.2)
            if not ready:
                continue
            chunk = os.read(fd, 65536)
            if not chunk:
                self.server_ended = True
                return
            pending += chunk
            while True:
                end = pending.find(b"\n")
                if end < 0:
                    if len(pending) > MAX_LINE:
                        # A line beyond the limit is skipped to its end.
                        pending = b""
                        skipping = True
                    break
                raw, pending = pending[:end + 1], pending[end + 1:]
                if skipping:
                    skipping = False
                    continue
                self.handle(raw)

    def handle(self, raw):
        message = parse(raw)
        if message is not None:
            if "method" in message and "id" in message:
                self.refuse(message)
                return
            self.note(message)
        self.to_app(raw)

    def note(self, message):
        with self.lock:
            if message.get("method") == "turn/completed":
                self.turn_running = False
                return
            if "method" in message or "id" not in message:
                return
            key = json.dumps(message["id"])
            if key in self.turn_requests:
                self.turn_requests.discard(key)
                if isinstance(message.get("result"), dict):
                    self.turn_running = True

    def turn_pending(self):
        with self.lock:
            return self.turn_running or bool(self.turn_requests)


def detach():
    """Lets ssh end: the parent exits, the child leaves the session and the pipes."""
    if os.fork() > 0:
        os._exit(0)
    os.setsid()
    null = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(null, fd)
    if null > 2:
        os.close(null)


def stop(server, detached):
    """SIGTERM, and SIGKILL 3 s later. Once detached the server is no longer our child,
    so it is watched by its pid instead of waited for."""
    def ended():
        if not detached:
            return server.poll() is not None
        try:
            os.kill(server.pid, 0)
            return False
        except OSError:
            return True

    if ended():
        return
    try:
        os.kill(server.pid, signal.SIGTERM)
    except OSError:
        return
    deadline = time.monotonic() + 3
    while time.monotonic() < deadline:
        if ended():
            return
        time.sleep(0.05)
    try:
        os.kill(server.pid, signal.SIGKILL)
    except OSError:
        pass
    if not detached:
        server.wait()


def main():
    codex = find_codex()
    if codex is None:
        sys.stderr.write("codex was not found on this machine (PATH, ~/.local/bin, npm or nvm folders).\n")
        return 127
    try:
        server = subprocess.Popen([codex, "app-server"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
    except OSError as error:
        sys.stderr.write("codex app-server could not start: %s\n" % error)
        return 126
    bridge = Bridge(server)
    reader = threading.Thread(target=bridge.pump, args=(lambda: bridge.stop_pumping,), daemon=True)
    reader.start()
    relay = threading.Thread(target=bridge.read_app, daemon=True)
    relay.start()

    while not bridge.input_closed.wait(0.2):
        if not reader.is_alive():
            break
    detached = False
    if reader.is_alive() and bridge.turn_pending():
        # Only this thread may live on through the fork: the reader stops first.
        bridge.stop_pumping = True
        reader.join()
        relay.join()
        bridge.output_open = False
        detach()
        detached = True
        deadline = time.monotonic() + TURN_WAIT
        bridge.pump(lambda: not bridge.turn_pending() or time.monotonic() > deadline)
    stop(server, detached)
    return 0


if __name__ == "__main__":
    sys.exit(main())
