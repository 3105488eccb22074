#!/usr/bin/env python3
"""get_status calls per second of QuillmoorMCP beside a reference server on the Node MCP
SDK (bench/mcp_reference), in one run, over stdio pipes, on the same agent-state file
(32 sessions, a live flights reading, replaced every 5 s as the app does), with `cat`
answering each line with itself as the floor this client and the pipes set.

    bench/mcp_compare.py [--server build-rel/bin/QuillmoorMCP]
                         [--reference build-rel/mcp_reference] [--seconds 3] [--rounds 3]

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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--server", default=str(ROOT / "build-rel/bin/QuillmoorMCP"))
    parser.add_argument("--reference", default=str(ROOT / "build-rel/mcp_reference"))
    parser.add_argument("--node", default=shutil.which("node") or "node")
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    reference = pathlib.Path(args.reference)
    if not (reference / "node_modules/@modelcontextprotocol/sdk").is_dir():
        sys.exit("no Node SDK in %s; install it as this script's help says" % reference)
    script = reference / "server.mjs"
    shutil.copyfile(ROOT / "bench/mcp_reference/server.mjs", script)

    with tempfile.TemporaryDirectory() as home:
        home = pathlib.Path(home)
        state_folder = home / ".local/share/Quillmoor"
        write_state(state_folder)
        last_write = time.monotonic()
        servers = {"QuillmoorMCP": start([args.server], home), "Node SDK": start([args.node, str(script)], home)}
        results = {name: [] for name in servers}
        answers = {}
        try:
            for name, server in servers.items():  # warm up both
                measure(server, 0.5, state_folder, last_write)
            floors = []
            for _ in range(args.rounds):
                for name, server in servers.items():
                    rate, cpu, _, last_write = measure(server, args.seconds, state_folder, last_write)
                    results[name].append((rate, cpu))
                floors.append(pipe_floor(min(args.seconds, 1.0)))
            # Both answers of one file, with no rewrite between them.
            for name, server in servers.items():
                answers[name] = status_text(server.ask(json.loads(GET_STATUS)))
        finally:
            for server in servers.values():
                server.close()

    print("get_status, 32 sessions, %d rounds of %.1f s each, side by side" % (args.rounds, args.seconds))
    print("%-14s %14s %16s" % ("server", "calls/s", "CPU µs/call"))
    rates = {}
    for name, figures in results.items():
        rates[name] = statistics.median(rate for rate, _ in figures)
        cpu = statistics.median(cpu for _, cpu in figures)
        print("%-14s %14.0f %16.1f" % (name, rates[name], cpu))
    print("%-14s %14.0f %16s" % ("cat (floor)", statistics.median(floors), "-"))
    ratio = rates["QuillmoorMCP"] / rates["Node SDK"]
    print("ratio %.1fx (goal %.0fx): %s" % (ratio, GOAL, "met" if ratio >= GOAL else "NOT met"))
    # Each round measures both servers back to back, so its ratio is the fairest pair.
    rounds = [ours[0] / theirs[0] for ours, theirs in zip(results["QuillmoorMCP"], results["Node SDK"])]
    print("ratio per round: min %.1fx, median %.1fx, max %.1fx (goal %.0fx): %s"
          % (min(rounds), statistics.median(rounds), max(rounds), GOAL,
             "met in every round" if min(rounds) >= GOAL else "NOT met in every round"))
    same = answers["QuillmoorMCP"] == answers["Node SDK"]
    print("same answer: %s" % ("yes" if same else "no"))
    if not same:
        for key in sorted(set(answers["QuillmoorMCP"]) | set(answers["Node SDK"])):
            if answers["QuillmoorMCP"].get(key) != answers["Node SDK"].get(key):
                print("  %s: %r / %r" % (key, answers["QuillmoorMCP"].get(key), answers["Node SDK"].get(key)))
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
