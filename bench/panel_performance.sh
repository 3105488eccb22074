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
# The goals beside the figures the check prints.
python3 - "$here/panel_budgets.json" <<'GOALS'
import json, sys
b = json.load(open(sys.argv[1]))
print("goals: first render %g ms, tab-switch p95 %g ms, collapsed idle CPU %g %%, footprint %g MB"
      % (b["firstRenderMilliseconds"], b["steadyRenderP95Milliseconds"], b["collapsedIdleCPUPercent"],
         b["memoryFootprintMegabytes"]))
GOALS
run --check-performance "$here/panel_budgets.json" "$report" || status=$?
echo "report: $report"
run --profile-switching 5
exit "$status"
