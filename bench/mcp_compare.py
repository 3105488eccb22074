#!/usr/bin/env python3
"""get_status calls per second of QuillmoorMCP beside a reference server on the Node MCP
SDK (bench/mcp_reference), in one run, over stdio pipes, on the same agent-state file
(32 sessions, a live flights reading, replaced between runs as the app replaces it every
5 s), and each server's time from start to its first get_status reply.

The calls are made by bench/mcp_compare_client (C++, no Qt), which costs a few
microseconds a call; run against `cat`, which answers each line with itself, it gives the
client's and the pipes' own ceiling beside the servers. In the uncached modes,
bench/mcp_floor_server gives the floor: it stats the file and takes its bytes per call as
QuillmoorMCP does, writes as often, and answers with a padded copy of the request, so no server that reads
the file per call can be faster than it on the same machine. Four modes per round and server:
pipelined (the client keeps a window of requests in flight) or one at a time (each
request waits for its reply), each cached (the file stays as it is, so QuillmoorMCP
serves the reply it kept) or uncached (the client sets the file's times before every
send, so QuillmoorMCP reads, parses and renders the file for every call, as a client
calling now and then mostly finds it after the app's rewrite). Every reply must answer an
outstanding id and otherwise equal the first byte for byte; the first reply itself must
hold the state written, its sessions left out.

    bench/mcp_compare.py [--server build-rel/bin/QuillmoorMCP]
                         [--client build-rel/bin/mcp_compare_client]
                         [--reference build-rel/mcp_reference] [--seconds 3] [--rounds 3]
                         [--window 32] [--starts 20]

The reference folder holds bench/mcp_reference/package.json with its packages installed:
    mkdir -p build-rel/mcp_reference && cp bench/mcp_reference/package.json build-rel/mcp_reference/
    npm install --prefix build-rel/mcp_reference
"""

import argparse
import json
import os
import pathlib
import shutil
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
GOAL = 5.0
START_GOAL = 30.0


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
    # Keys in order and compact, as the app's writer writes the file.
    temporary.write_text(json.dumps(state, separators=(",", ":"), sort_keys=True))
    os.chmod(temporary, 0o600)
    os.replace(temporary, folder / "agent-state.json")
    return state


FIRST_ID = 7000001  # the id the client gives its first call


def status_text(reply):
    result = reply.get("result", {})
    if result.get("isError"):
        raise RuntimeError("get_status refused: %s" % result["content"][0]["text"])
    return json.loads(result["content"][0]["text"])


def check_first(reply_bytes, state, name):
    """The first reply of a run answers the first id with the state written: every member
    but the sessions, the flights as live with every aircraft fresh."""
    reply = json.loads(reply_bytes)
    if reply.get("id") != FIRST_ID or reply.get("jsonrpc") != "2.0":
        raise RuntimeError("%s: the first reply answers another request: %r" % (name, reply_bytes[:200]))
    status = status_text(reply)
    if "threads" in status:
        raise RuntimeError("%s: the first reply holds the sessions" % name)
    for key, value in state.items():
        if key not in ("threads", "flights") and status.get(key) != value:
            raise RuntimeError("%s: the first reply's %s is %r, not %r" % (name, key, status.get(key), value))
    flights = status.get("flights", {})
    if flights.get("status") != "live" or len(flights.get("aircraft", [])) != len(state["flights"]["aircraft"]):
        raise RuntimeError("%s: the first reply's flights are not the live reading written" % name)
    return status


def run_client(client, argv, home, seconds, window, touch=None, raw=False):
    """One run of the client: (calls/s, server CPU µs per call, first reply bytes)."""
    first = home / "first-reply"
    command = [client, "--seconds", "%g" % seconds, "--warmup", "%g" % min(seconds, 1.0), "--window", str(window),
               "--first", str(first)]
    if touch:
        command += ["--touch", str(touch)]
    if raw:
        command.append("--raw")
    output = subprocess.run(command + ["--"] + argv, env=server_env(home), check=True, capture_output=True,
                            text=True, timeout=seconds + 60).stdout
    figures = dict(re.findall(r"(\w+)=([\d.,]+)", output))
    return float(figures["calls_per_second"]), float(figures["server_cpu_us_per_call"]), first.read_bytes()


def measure_starts(client, argv, home, count, state_folder):
    """Start to first get_status reply, `count` times, each on a freshly written file (a
    slow start must not meet a stale one): (median, min, max) of the wall ms and of the
    server's CPU ms."""
    wall, cpu = [], []
    for _ in range(count):
        write_state(state_folder)
        output = subprocess.run([client, "--starts", "1", "--"] + argv, env=server_env(home), check=True,
                                capture_output=True, text=True, timeout=60).stdout
        figures = dict(re.findall(r"(\w+)=([\d.,]+)", output))
        wall.append(float(figures["start_ms"].split(",")[0]))
        cpu.append(float(figures["cpu_ms"].split(",")[0]))
    spread = lambda values: [statistics.median(values), min(values), max(values)]
    return spread(wall), spread(cpu)


def server_env(home):
    return {"HOME": str(home), "PATH": "/usr/bin:/bin"}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--server", default=str(ROOT / "build-rel/bin/QuillmoorMCP"))
    parser.add_argument("--client", default=str(ROOT / "build-rel/bin/mcp_compare_client"))
    parser.add_argument("--floor", help="mcp_floor_server (default: beside the client)")
    parser.add_argument("--reference", default=str(ROOT / "build-rel/mcp_reference"))
    parser.add_argument("--node", default=shutil.which("node") or "node")
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--window", type=int, default=32, help="requests in flight in the pipelined mode")
    parser.add_argument("--starts", type=int, default=20, help="starts per server and round")
    args = parser.parse_args()
    if not 0 < args.seconds <= 10 or args.window < 1 or args.starts < 1:
        sys.exit("--seconds must be above 0 and at most 10 (the state must stay fresh), --window and --starts at least 1")

    reference = pathlib.Path(args.reference)
    if not (reference / "node_modules/@modelcontextprotocol/sdk").is_dir():
        sys.exit("no Node SDK in %s; install it as this script's help says" % reference)
    if not os.access(args.client, os.X_OK):
        sys.exit("no client at %s; build the target mcp_compare_client" % args.client)
    floor_server = args.floor or str(pathlib.Path(args.client).with_name("mcp_floor_server"))
    if not os.access(floor_server, os.X_OK):
        sys.exit("no floor server at %s; build the target mcp_floor_server" % floor_server)
    script = reference / "server.mjs"
    shutil.copyfile(ROOT / "bench/mcp_reference/server.mjs", script)

    servers = {"QuillmoorMCP": [args.server], "Node SDK": [args.node, str(script)]}
    modes = [(pipelined, cached) for cached in (True, False) for pipelined in (True, False)]
    results = {mode: {name: [] for name in servers} for mode in modes}
    floors = {mode: [] for mode in modes}
    file_floors = {mode: [] for mode in modes if not mode[1]}
    starts = {name: ([], []) for name in servers}
    answers = {}
    reply_size = 0
    with tempfile.TemporaryDirectory() as home:
        home = pathlib.Path(home)
        state_folder = home / ".local/share/Quillmoor"
        state_file = state_folder / "agent-state.json"
        for _ in range(args.rounds):
            for pipelined, cached in modes:
                window = args.window if pipelined else 1
                touch = None if cached else state_file
                for name, argv in servers.items():
                    # A fresh file per run, so the state stays fresh and every reply of a
                    # run can equal the first.
                    state = write_state(state_folder)
                    rate, cpu, first = run_client(args.client, argv, home, args.seconds, window, touch)
                    answers[name] = check_first(first, state, name)
                    reply_size = len(first) if name == "QuillmoorMCP" else reply_size
                    results[(pipelined, cached)][name].append((rate, cpu))
                rate, _, _ = run_client(args.client, ["cat"], home, min(args.seconds, 1.0), window, touch, raw=True)
                floors[(pipelined, cached)].append(rate)
                if not cached:
                    # The stat and the bytes every uncached call needs, with a reply of the size
                    # of QuillmoorMCP's: what no server reading the file per call can beat.
                    write_state(state_folder)
                    rate, _, _ = run_client(args.client, [floor_server, str(state_file), str(reply_size)], home,
                                            min(args.seconds, 1.0), window, touch, raw=True)
                    file_floors[(pipelined, cached)].append(rate)
            for name, argv in servers.items():
                wall, cpu = measure_starts(args.client, argv, home, args.starts, state_folder)
                starts[name][0].append(wall)
                starts[name][1].append(cpu)
        # Both answers of one file.
        state = write_state(state_folder)
        for name, argv in servers.items():
            answers[name] = check_first(run_client(args.client, argv, home, 0.2, 1)[2], state, name)

    print("get_status, 32 sessions, %d rounds of %.1f s per mode and server, side by side; client: %s"
          % (args.rounds, args.seconds, pathlib.Path(args.client).name))
    for mode in modes:
        pipelined, cached = mode
        print()
        print("%s, %s" % ("pipelined (%d requests in flight)" % args.window if pipelined
                          else "one at a time (each request waits for its reply)",
                          "cached (the file unchanged)" if cached
                          else "uncached (the file's times set before every send)"))
        print("%-22s %14s %16s" % ("server", "calls/s", "CPU µs/call"))
        rates = {}
        for name, figures in results[mode].items():
            rates[name] = statistics.median(rate for rate, _ in figures)
            cpu = statistics.median(cpu for _, cpu in figures)
            print("%-22s %14.0f %16.1f" % (name, rates[name], cpu))
        print("%-22s %14.0f %16s" % ("client ceiling (cat)", statistics.median(floors[mode]), "-"))
        if mode in file_floors:
            floor = statistics.median(file_floors[mode])
            print("%-22s %14.0f %16s   (%.1fx the Node SDK: the most any server reading the file per call reaches)"
                  % ("file floor", floor, "-", floor / statistics.median(r for r, _ in results[mode]["Node SDK"])))
        ratio = rates["QuillmoorMCP"] / rates["Node SDK"]
        # Each round measures both servers back to back, so its ratio is the fairest pair.
        rounds = [ours[0] / theirs[0] for ours, theirs in zip(results[mode]["QuillmoorMCP"], results[mode]["Node SDK"])]
        print("ratio of medians %.1fx; per round min %.1fx, median %.1fx, max %.1fx (goal %.0fx): %s"
              % (ratio, min(rounds), statistics.median(rounds), max(rounds), GOAL,
                 "met in every round" if min(rounds) >= GOAL else "NOT met in every round"))
    print()
    print("start to first get_status reply, %d starts per round (median, min-max of the rounds' medians)" % args.starts)
    print("%-22s %22s %22s" % ("server", "wall ms", "server CPU ms"))
    medians = {}
    for name, (wall, cpu) in starts.items():
        medians[name] = [w[0] for w in wall]
        cpus = [c[0] for c in cpu]
        print("%-22s %8.1f (%5.1f-%5.1f) %8.1f (%5.1f-%5.1f)" % (
            name, statistics.median(medians[name]), min(medians[name]), max(medians[name]),
            statistics.median(cpus), min(cpus), max(cpus)))
    start_rounds = [theirs / ours for ours, theirs in zip(medians["QuillmoorMCP"], medians["Node SDK"])]
    print("ratio per round: min %.1fx, max %.1fx (goal %.0fx)" % (min(start_rounds), max(start_rounds), START_GOAL))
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
