"""Tests of the bundled machine-metrics script on fixture folders standing in for /proc and
/sys, and once as Quillmoor runs it: "python3 -" with the script on standard input."""

import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "resources", "Resources", "quillmoor_machine_metrics.py")
COMMAND = shutil.which("python3") or sys.executable


def load():
    found = importlib.util.spec_from_file_location("quillmoor_machine_metrics", SCRIPT)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


metrics = load()

MEMINFO = "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\n"


def write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


def stat_line(user, nice, system, idle, iowait, irq=0, softirq=0, steal=0):
    return "cpu  %d %d %d %d %d %d %d %d 0 0\ncpu0 1 1 1 1 1 1 1 1 0 0\n" % (
        user, nice, system, idle, iowait, irq, softirq, steal)


class Folder:
    def __enter__(self):
        self.holder = tempfile.TemporaryDirectory()
        return self.holder.name

    def __exit__(self, *errors):
        self.holder.cleanup()


class CpuAndMemory(unittest.TestCase):
    def test_cpu_counts_iowait_as_idle_and_the_rest_as_busy(self):
        with Folder() as proc:
            write(proc, "stat", stat_line(100, 0, 100, 800, 0))
            later = stat_line(130, 10, 120, 830, 10, irq=5, softirq=3, steal=2)

            def sleep(seconds):
                self.assertEqual(seconds, 0.5)
                write(proc, "stat", later)

            # 110 ticks passed, 40 of them idle or waiting on the disk.
            self.assertEqual(metrics.cpu_percent(proc, sleep=sleep), round(100 * 70 / 110, 1))

    def test_cpu_cases_without_a_value(self):
        cases = {
            "no ticks passed": (stat_line(1, 0, 1, 8, 0), stat_line(1, 0, 1, 8, 0)),
            "idle went backwards": (stat_line(1, 0, 1, 8, 5), stat_line(9, 0, 1, 7, 0)),
            "no cpu line": ("intr 1 2 3\n", "intr 1 2 3\n"),
            "not numbers": ("cpu a b c d e\n", "cpu a b c d e\n"),
        }
        for name, (first, second) in cases.items():
            with self.subTest(name), Folder() as proc:
                write(proc, "stat", first)
                self.assertIsNone(metrics.cpu_percent(proc, sleep=lambda _: write(proc, "stat", second)))

    def test_memory_is_total_minus_available_over_total(self):
        cases = {
            "normal": (MEMINFO, 75.0),
            "no MemAvailable": ("MemTotal: 100 kB\nMemFree: 50 kB\n", None),
            "zero total": ("MemTotal: 0 kB\nMemAvailable: 0 kB\n", None),
            "empty": ("", None),
        }
        for name, (text, expected) in cases.items():
            with self.subTest(name), Folder() as proc:
                write(proc, "meminfo", text)
                self.assertEqual(metrics.memory_percent(proc), expected)


class Temperature(unittest.TestCase):
    def test_which_sensor_is_reported(self):
        cases = {
            "package sensor of coretemp": (
                {"class/hwmon/hwmon0/name": "acpitz\n", "class/hwmon/hwmon0/temp1_input": "30000\n",
                 "class/hwmon/hwmon1/name": "coretemp\n", "class/hwmon/hwmon1/temp2_input": "51000\n",
                 "class/hwmon/hwmon1/temp2_label": "Core 0\n", "class/hwmon/hwmon1/temp1_input": "55500\n",
                 "class/hwmon/hwmon1/temp1_label": "Package id 0\n",
                 "class/thermal/thermal_zone0/temp": "40000\n"}, 55.5),
            "Tctl of k10temp": (
                {"class/hwmon/hwmon3/name": "k10temp\n", "class/hwmon/hwmon3/temp1_input": "61250\n",
                 "class/hwmon/hwmon3/temp1_label": "Tctl\n"}, 61.2),
            "CPU chip without a package label": (
                {"class/hwmon/hwmon0/name": "cpu_thermal\n", "class/hwmon/hwmon0/temp1_input": "47000\n"}, 47.0),
            "first thermal zone when no CPU chip": (
                {"class/hwmon/hwmon0/name": "nvme\n", "class/hwmon/hwmon0/temp1_input": "35000\n",
                 "class/thermal/thermal_zone10/temp": "90000\n", "class/thermal/thermal_zone2/temp": "42000\n",
                 "class/thermal/cooling_device0/cur_state": "0\n"}, 42.0),
            "implausible values skipped": (
                {"class/thermal/thermal_zone0/temp": "-273000\n", "class/thermal/thermal_zone1/temp": "38500\n"}, 38.5),
            "nothing readable": ({"class/thermal/thermal_zone0/temp": "n/a\n"}, None),
            "no folders": ({}, None),
        }
        for name, (files, expected) in cases.items():
            with self.subTest(name), Folder() as sys_root:
                for relative, text in files.items():
                    write(sys_root, relative, text)
                self.assertEqual(metrics.temperature(sys_root), expected)


class Reading(unittest.TestCase):
    def test_values_it_cannot_read_are_left_out(self):
        with Folder() as proc, Folder() as sys_root:
            write(proc, "meminfo", MEMINFO)
            self.assertEqual(metrics.reading(proc, sys_root, sleep=lambda _: None), {"memoryPercent": 75.0})

    def test_run_as_python3_dash_prints_one_small_json_object(self):
        with open(SCRIPT, "rb") as handle:
            source = handle.read()
        self.assertLessEqual(len(source), 16384)
        done = subprocess.run([COMMAND, "-"], input=source, capture_output=True, timeout=60, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, b"")
        self.assertLessEqual(len(done.stdout), 8192)
        value = json.loads(done.stdout)
        self.assertIsInstance(value, dict)
        self.assertLessEqual(set(value), {"cpuPercent", "memoryPercent", "temperature"})
        for key in ("cpuPercent", "memoryPercent"):
            self.assertIsInstance(value[key], float)
            self.assertTrue(0 <= value[key] <= 100)


if __name__ == "__main__":
    unittest.main()
