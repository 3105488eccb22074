#!/usr/bin/env bash
# How much of a core the app uses while nothing happens: a fresh home with no agent
# sessions, under Xvfb, after a warm-up. Prints the app's own share (the collector it
# starts is a separate process and is shown apart).
# Usage: bench/idle_cpu.sh <path to Quillmoor> [seconds]
set -euo pipefail
app="${1:?path to the Quillmoor binary}"
seconds="${2:-60}"
home="$(mktemp -d)"
display=":$((90 + RANDOM % 100))"
cleanup() {
  [[ -n "${app_pid:-}" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "${x_pid:-}" ]] && kill "$x_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
x_pid=$!
mkdir -m 700 "$home/run"
HOME="$home" XDG_RUNTIME_DIR="$home/run" DISPLAY="$display" QT_QPA_PLATFORM=xcb "$app" >/dev/null 2>&1 &
app_pid=$!
ticks() {  # user + system clock ticks of a process and its waited-for children
  awk '{print $14 + $15}' "/proc/$1/stat"
}
children_ticks() {
  local total=0 child
  for child in $(cat /proc/"$app_pid"/task/*/children 2>/dev/null); do
    total=$((total + $(ticks "$child" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
sleep 10
hz="$(getconf CLK_TCK)"
a0="$(ticks "$app_pid")"; c0="$(children_ticks)"
sleep "$seconds"
a1="$(ticks "$app_pid")"; c1="$(children_ticks)"
awk -v a="$((a1 - a0))" -v c="$((c1 - c0))" -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "app: %.2f %% of a core, collector: %.2f %% (over %d s)\n", 100*a/hz/s, 100*c/hz/s, s }'
