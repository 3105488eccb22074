#!/usr/bin/env python3
"""get_status calls per second of QuillmoorMCP beside a reference server on the Node MCP
SDK (bench/mcp_reference), in one run, over stdio pipes, on the same agent-state file
(32 sessions, a live flights reading, replaced every 5 s as the app does), with `cat`
answering each line with itself as the floor this client and the pipes set.

Two modes per round and server: pipelined (the headline), where the client keeps a window
of requests in flight, each with its own id, and every reply must carry an outstanding id
and otherwise equal the first reply byte for byte; and one at a time, where each request
waits for its reply, so the client's own cost and two process wake-ups per call weigh on
both servers alike.

    bench/mcp_compare.py [--server build-rel/bin/QuillmoorMCP]
                         [--reference build-rel/mcp_reference] [--seconds 3] [--rounds 3]
                         [--window 32]

The reference folder holds bench/mcp_reference/package.json with its packages installed:
    mkdir -p build-rel/mcp_reference && cp bench/mcp_reference/package.json build-rel/mcp_reference/
    npm install --prefix build-rel/mcp_reference
"""

import argparse
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
GOAL = 10.0
TICKS = os.sysconf("SC_CLK_TCK")


def write_state(folder):
    now = time.time()
    threads = [{"id": "019a7c1e-5b2d-7f00-8c3a-%012d" % i, "agent": "claude" if i % 3 == 0 else "codex",
                "title": "Migrate settings page to the new form kit %d" % i,
                "status": "waiting" if i % 4 == 0 else "working", "totalTokens": 120000 + i} for i in range(32)]
    aircraft = [{"hex": "abc1%02d" % i, "identity": "ABC1%d" % i, "distanceKm": 2.5 + i, "direction": "north",
                 "observedAt": now} for i in range(8)]
    state = {"enabled": True, "writtenAt": now, "connected": True, "demo": False, "source": "This Mac",
             "health": "Work in progress", "connection": "Live",
             "flights": {"status": "live", "validUntil": now + 600, "aircraft": aircraft, "partial": False},
             "weeklyRecap": "12 turns finished this week", "fleet": [], "integrations": [], "revenue": [],
             "machine": "demo-workstation", "sampledAt": now, "cpuPercent": 37.5, "memoryPercent": 62.5,
             "temperatureCelsius": 61.0, "working": 24, "waiting": 8, "threads": threads}
    folder.mkdir(parents=True, exist_ok=True)
    temporary = folder / "agent-state.json.new"
    temporary.write_text(json.dumps(state, separators=(",", ":")))
    os.chmod(temporary, 0o600)
    os.replace(temporary, folder / "agent-state.json")


class Server:
    def __init__(self, argv, home):
        env = {"HOME": str(home), "PATH": "/usr/bin:/bin"}
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env, bufsize=0)
        self.pending = b""

    def ask(self, message):
        return json.loads(self.ask_raw(json.dumps(message).encode() + b"\n"))

    def ask_raw(self, line):
        os.write(self.process.stdin.fileno(), line)
        while b"\n" not in self.pending:
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                raise RuntimeError("the server ended")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line

    def notify(self, message):
        os.write(self.process.stdin.fileno(), json.dumps(message).encode() + b"\n")

    def cpu_seconds(self):
        fields = pathlib.Path("/proc/%d/stat" % self.process.pid).read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


# Sent as ready bytes and answered lines kept raw, so the client costs little beside the servers.
GET_STATUS = b'{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_status","arguments":{}}}\n'


def start(argv, home):
    server = Server(argv, home)
    server.ask({"jsonrpc": "2.0", "id": 0, "method": "initialize",
                "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                           "clientInfo": {"name": "mcp_compare", "version": "1"}}})
    server.notify({"jsonrpc": "2.0", "method": "notifications/initialized"})
    return server


def status_text(reply):
    result = reply.get("result", {})
    if result.get("isError"):
        raise RuntimeError("get_status refused: %s" % result["content"][0]["text"])
    return json.loads(result["content"][0]["text"])


def measure(server, seconds, state_folder, last_write):
    """Round trips for `seconds`: (calls/s, server CPU µs per call, last answer, last write)."""
    calls = 0
    cpu = server.cpu_seconds()
    begin = time.perf_counter()
    reply = None
    while True:
        now = time.perf_counter()
        if now - begin >= seconds:
            break
        if time.monotonic() - last_write >= 5:
            write_state(state_folder)
            last_write = time.monotonic()
        reply = server.ask_raw(GET_STATUS)
        calls += 1
    elapsed = time.perf_counter() - begin
    used = server.cpu_seconds() - cpu
    return calls / elapsed, used / calls * 1e6, status_text(json.loads(reply)), last_write


def pipelined_request(request_id):
    return b'{"jsonrpc":"2.0","id":%d,"method":"tools/call","params":{"name":"get_status","arguments":{}}}\n' % request_id


FIRST_PIPELINED_ID = 7000001  # no other number in a reply can be mistaken for it


def reply_shape(reply, request_id):
    """The bytes before and after the reply's top-level id, so every later reply can be
    checked as prefix + id + suffix: its id, and the rest equal to this reply's."""
    if json.loads(reply).get("id") != request_id:
        raise RuntimeError("the first pipelined reply answers another id: %r" % reply[:120])
    token = b'"id":%d' % request_id
    if reply.count(token) != 1:
        raise RuntimeError("the first pipelined reply holds its id more than once")
    at = reply.index(token) + len(token) - len(b"%d" % request_id)
    return reply[:at], reply[at + len(b"%d" % request_id):]


def measure_pipelined(server, seconds, window):
    """Calls for `seconds` with `window` requests in flight: (calls/s, server CPU µs per
    call, first reply). Every reply must answer an outstanding id and, id aside, carry the
    same bytes as the first (the state is not rewritten meanwhile)."""
    stdin, stdout = server.process.stdin.fileno(), server.process.stdout.fileno()
    next_id = FIRST_PIPELINED_ID
    os.write(stdin, pipelined_request(next_id))
    pending = server.pending
    while b"\n" not in pending:
        chunk = os.read(stdout, 65536)
        if not chunk:
            raise RuntimeError("the server ended")
        pending += chunk
    first, pending = pending.split(b"\n", 1)
    prefix, suffix = reply_shape(first, next_id)
    fixed = len(prefix) + len(suffix)
    next_id += 1

    outstanding = set(range(next_id, next_id + window))
    os.write(stdin, b"".join(pipelined_request(i) for i in sorted(outstanding)))
    next_id += window
    calls = 0
    cpu = server.cpu_seconds()
    begin = time.perf_counter()
    deadline = begin + seconds
    end = begin
    sending = True
    while outstanding:
        chunk = os.read(stdout, 65536)
        if not chunk:
            raise RuntimeError("the server ended")
        lines = (pending + chunk).split(b"\n")
        pending = lines.pop()
        for line in lines:
            digits = line[len(prefix):len(line) - len(suffix)]
            if (len(line) <= fixed or not line.startswith(prefix) or not line.endswith(suffix)
                    or not digits.isdigit()):
                raise RuntimeError("a pipelined reply differs from the first: %r" % line[:200])
            request_id = int(digits)
            if request_id not in outstanding:
                raise RuntimeError("a reply answers no outstanding request: id %d" % request_id)
            outstanding.remove(request_id)
        if sending:
            calls += len(lines)
            end = time.perf_counter()
            if end >= deadline:
                sending = False
                used = server.cpu_seconds() - cpu
            elif lines:
                os.write(stdin, b"".join(pipelined_request(i) for i in range(next_id, next_id + len(lines))))
                outstanding.update(range(next_id, next_id + len(lines)))
                next_id += len(lines)
    server.pending = pending
    return calls / (end - begin), used / calls * 1e6, first


def pipe_floor(seconds):
    """Round trips per second to `cat`, which answers each line with itself: what this
    client and the pipes allow, whatever the server."""
    echo = Server(["cat"], pathlib.Path.home())
    try:
        calls = 0
        begin = time.perf_counter()
        while time.perf_counter() - begin < seconds:
            echo.ask_raw(GET_STATUS)
            calls += 1
        return calls / (time.perf_counter() - begin)
    finally:
        echo.close()


def pipelined_floor(seconds, window):
    """Calls per second to `cat` with the same window: the client's own ceiling (its lines
    are request-sized, a twentieth of a get_status reply)."""
    echo = Server(["cat"], pathlib.Path.home())
    try:
        return measure_pipelined(echo, seconds, window)[0]
    finally:
        echo.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--server", default=str(ROOT / "build-rel/bin/QuillmoorMCP"))
    parser.add_argument("--reference", default=str(ROOT / "build-rel/mcp_reference"))
    parser.add_argument("--node", default=shutil.which("node") or "node")
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--window", type=int, default=32, help="requests in flight in the pipelined mode")
    args = parser.parse_args()
    if not 0 < args.seconds <= 10 or args.window < 1:
        sys.exit("--seconds must be above 0 and at most 10 (the state must stay fresh), --window at least 1")

    reference = pathlib.Path(args.reference)
    if not (reference / "node_modules/@modelcontextprotocol/sdk").is_dir():
        sys.exit("no Node SDK in %s; install it as this script's help says" % reference)
    script = reference / "server.mjs"
    shutil.copyfile(ROOT / "bench/mcp_reference/server.mjs", script)

    modes = ("pipelined", "one at a time")
    with tempfile.TemporaryDirectory() as home:
        home = pathlib.Path(home)
        state_folder = home / ".local/share/Quillmoor"
        write_state(state_folder)
        last_write = time.monotonic()
        servers = {"QuillmoorMCP": start([args.server], home), "Node SDK": start([args.node, str(script)], home)}
        results = {mode: {name: [] for name in servers} for mode in modes}
        answers = {}
        try:
            for name, server in servers.items():  # warm up both
                measure(server, 0.5, state_folder, last_write)
                measure_pipelined(server, 0.5, args.window)
            floors = {mode: [] for mode in modes}
            for _ in range(args.rounds):
                for name, server in servers.items():
                    # The pipelined replies must all match, so the file is replaced between runs only.
                    if time.monotonic() - last_write >= 5:
                        write_state(state_folder)
                        last_write = time.monotonic()
                    rate, cpu, _ = measure_pipelined(server, args.seconds, args.window)
                    results["pipelined"][name].append((rate, cpu))
                for name, server in servers.items():
                    rate, cpu, _, last_write = measure(server, args.seconds, state_folder, last_write)
                    results["one at a time"][name].append((rate, cpu))
                floors["pipelined"].append(pipelined_floor(min(args.seconds, 1.0), args.window))
                floors["one at a time"].append(pipe_floor(min(args.seconds, 1.0)))
            # Both answers of one file, with no rewrite between them.
            for name, server in servers.items():
                answers[name] = status_text(server.ask(json.loads(GET_STATUS)))
        finally:
            for server in servers.values():
                server.close()

    print("get_status, 32 sessions, %d rounds of %.1f s per mode and server, side by side"
          % (args.rounds, args.seconds))
    for mode in modes:
        print()
        print(mode + (" (%d requests in flight, the headline)" % args.window if mode == "pipelined"
                      else " (each request waits for its reply)"))
        print("%-14s %14s %16s" % ("server", "calls/s", "CPU µs/call"))
        rates = {}
        for name, figures in results[mode].items():
            rates[name] = statistics.median(rate for rate, _ in figures)
            cpu = statistics.median(cpu for _, cpu in figures)
            print("%-14s %14.0f %16.1f" % (name, rates[name], cpu))
        print("%-14s %14.0f %16s" % ("cat (floor)", statistics.median(floors[mode]), "-"))
        ratio = rates["QuillmoorMCP"] / rates["Node SDK"]
        print("ratio %.1fx (goal %.0fx): %s" % (ratio, GOAL, "met" if ratio >= GOAL else "NOT met"))
        # Each round measures both servers back to back, so its ratio is the fairest pair.
        rounds = [ours[0] / theirs[0]
                  for ours, theirs in zip(results[mode]["QuillmoorMCP"], results[mode]["Node SDK"])]
        print("ratio per round: min %.1fx, median %.1fx, max %.1fx (goal %.0fx): %s"
              % (min(rounds), statistics.median(rounds), max(rounds), GOAL,
                 "met in every round" if min(rounds) >= GOAL else "NOT met in every round"))
    print()
    same = answers["QuillmoorMCP"] == answers["Node SDK"]
    print("same answer: %s" % ("yes" if same else "no"))
    if not same:
        for key in sorted(set(answers["QuillmoorMCP"]) | set(answers["Node SDK"])):
            if answers["QuillmoorMCP"].get(key) != answers["Node SDK"].get(key):
                print("  %s: %r / %r" % (key, answers["QuillmoorMCP"].get(key), answers["Node SDK"].get(key)))
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
