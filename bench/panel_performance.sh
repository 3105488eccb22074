#!/usr/bin/env bash
# The panel's performance goals, measured by the app itself on an optimised build: the
# performance check against bench/panel_budgets.json (first renders, tab-switch p95,
# collapsed idle CPU, footprint), then five seconds of switch profiling. Runs offscreen
# in a fresh home; the report is kept beside the printed path.
# Usage: bench/panel_performance.sh <path to Quillmoor> [report.json]
set -euo pipefail
app="${1:?path to the Quillmoor binary}"
here="$(cd "$(dirname "$0")" && pwd)"
home="$(mktemp -d)"
report="${2:-$home/panel-performance.json}"
cleanup() { [[ "$report" == "$home"/* ]] || rm -rf "$home"; }
trap cleanup EXIT
mkdir -m 700 "$home/run"
run() { HOME="$home" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen "$app" "$@"; }
status=0
run --check-performance "$here/panel_budgets.json" "$report" || status=$?
# Each figure beside its goal. These goals are the promises; the tests run the same check
# but do not hold a busy machine's figures against them.
[[ -f "$report" ]] && python3 - "$here/panel_budgets.json" "$report" <<'GOALS'
import json, sys
goals = json.load(open(sys.argv[1]))
report = json.load(open(sys.argv[2]))
modules = report["modules"]
rows = [
    ("slowest first render", max(m["firstRenderMs"] for m in modules), goals["firstRenderMilliseconds"], "ms"),
    ("worst tab-switch p95", max(m.get("switchP95Ms", 0) for m in modules), goals["steadyRenderP95Milliseconds"], "ms"),
    ("collapsed idle CPU", report["collapsedIdleCPUPercent"], goals["collapsedIdleCPUPercent"], "%"),
    ("memory footprint", report["memoryFootprintMegabytes"], goals["memoryFootprintMegabytes"], "MB"),
]
for name, figure, goal, unit in rows:
    print("%-22s %9.2f %-2s goal <= %g %-2s %s" % (name, figure, unit, goal, unit, "met" if figure <= goal else "MISSED"))
GOALS
echo "report: $report"
run --profile-switching 5
exit "$status"
