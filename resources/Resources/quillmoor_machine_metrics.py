"""One reading of this Linux machine for Quillmoor's machine list.

Quillmoor runs it over ssh as "python3 -" with this file on standard input and reads
one JSON object from standard output: "cpuPercent" (two samples half a second apart),
"memoryPercent" and "temperature" (the CPU package sensor, else the first thermal
zone, in degrees Celsius). A value it cannot read is left out. Python 3.9+, standard
library only; every reader takes its root folder so it can be tried on copies.
"""

import json
import os
import re
import sys
import time

READ_LIMIT = 65536
CPU_PAUSE = 0.5
PACKAGE_CHIPS = ("coretemp", "k10temp", "zenpower", "cpu_thermal")
PACKAGE_LABELS = ("package", "tctl", "tdie")


def read_text(path):
    try:
        with open(path, "rb") as handle:
            data = handle.read(READ_LIMIT)
    except OSError:
        return None
    try:
        return data.decode("utf-8").strip()
    except UnicodeDecodeError:
        return None


def read_celsius(path):
    text = read_text(path)
    try:
        value = int(text) / 1000.0
    except (TypeError, ValueError):
        return None
    if not -40.0 < value < 150.0:
        return None
    return round(value, 1)


def cpu_ticks(proc_root):
    """(idle, total) of the aggregate cpu line; idle counts iowait too."""
    text = read_text(os.path.join(proc_root, "stat"))
    if not text:
        return None
    fields = text.splitlines()[0].split()
    if not fields or fields[0] != "cpu" or len(fields) < 5:
        return None
    try:
        values = [int(v) for v in fields[1:9]]
    except ValueError:
        return None
    return values[3] + values[4], sum(values)


def cpu_percent(proc_root, pause=CPU_PAUSE, sleep=time.sleep):
    first = cpu_ticks(proc_root)
    if first is None:
        return None
    sleep(pause)
    second = cpu_ticks(proc_root)
    if second is None:
        return None
    idle = second[0] - first[0]
    total = second[1] - first[1]
    if total <= 0 or idle < 0:
        return None
    return round(min(100.0, max(0.0, 100.0 * (total - idle) / total)), 1)


def memory_percent(proc_root):
    text = read_text(os.path.join(proc_root, "meminfo"))
    if not text:
        return None
    values = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[1].isdigit():
            values[parts[0].rstrip(":")] = int(parts[1])
    total = values.get("MemTotal")
    available = values.get("MemAvailable")
    if not total or available is None:
        return None
    return round(min(100.0, max(0.0, 100.0 * (total - available) / total)), 1)


def natural(name):
    return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", name)]


def listing(path):
    try:
        return sorted(os.listdir(path), key=natural)
    except OSError:
        return []


def package_temperature(sys_root):
    """The CPU package sensor of hwmon; the first CPU sensor when none is labelled so."""
    base = os.path.join(sys_root, "class", "hwmon")
    first = None
    for chip in listing(base):
        folder = os.path.join(base, chip)
        if read_text(os.path.join(folder, "name")) not in PACKAGE_CHIPS:
            continue
        for name in listing(folder):
            if not (name.startswith("temp") and name.endswith("_input")):
                continue
            celsius = read_celsius(os.path.join(folder, name))
            if celsius is None:
                continue
            label = read_text(os.path.join(folder, name[: -len("_input")] + "_label")) or ""
            if label.lower().startswith(PACKAGE_LABELS):
                return celsius
            if first is None:
                first = celsius
    return first


def zone_temperature(sys_root):
    base = os.path.join(sys_root, "class", "thermal")
    for zone in listing(base):
        if zone.startswith("thermal_zone"):
            celsius = read_celsius(os.path.join(base, zone, "temp"))
            if celsius is not None:
                return celsius
    return None


def temperature(sys_root):
    found = package_temperature(sys_root)
    return found if found is not None else zone_temperature(sys_root)


def reading(proc_root="/proc", sys_root="/sys", pause=CPU_PAUSE, sleep=time.sleep):
    values = {
        "cpuPercent": cpu_percent(proc_root, pause, sleep),
        "memoryPercent": memory_percent(proc_root),
        "temperature": temperature(sys_root),
    }
    return {key: value for key, value in values.items() if value is not None}


def main():
    sys.stdout.write(json.dumps(reading(), separators=(",", ":")) + "\n")
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
