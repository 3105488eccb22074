#!/usr/bin/env bash
# Launch to first window: the time from starting a program until its first top-level
# window is viewable, for the app (the collapsed crown, after a finished welcome) and for
# bench/reference_label_app, each started the same way in a fresh home under its own
# Xvfb, alternating, several times. Prints each run and the min-max and median of each,
# and their ratio. The poll looks every 10 ms, so figures carry up to ~15 ms of it.
# Usage: bench/start_time.sh <Quillmoor> <reference_label_app> [runs]
# The crown's window is viewable once mapped, which may come a frame before it is drawn.
set -euo pipefail
app="${1:?path to the Quillmoor binary}"
reference="${2:?path to reference_label_app}"
runs="${3:-5}"

home="" x_pid="" app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$x_pid" ]] && kill "$x_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [[ -n "$home" ]] && rm -rf "$home"
  home="" x_pid="" app_pid=""
}
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Milliseconds from launch until a window of the program is viewable.
measure() {
  local program="$1" display start id
  home="$(mktemp -d)"
  mkdir -m 700 "$home/run"
  mkdir -p "$home/.config/Quillmoor"
  printf '[General]\nwelcomeCompleted=true\n' >"$home/.config/Quillmoor/app.quillmoor.conf"
  Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$home/display" >/dev/null 2>&1 &
  x_pid=$!
  for ((i = 0; i < 200; i++)); do [[ "$(wc -l <"$home/display")" -ge 1 ]] && break; sleep 0.05; done
  display=":$(head -n 1 "$home/display")"
  start="$(now_ms)"
  env -u WAYLAND_DISPLAY HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    "$program" >"$home/log" 2>&1 &
  app_pid=$!
  local elapsed=""
  for ((i = 0; i < 3000; i++)); do
    for id in $(DISPLAY="$display" xwininfo -root -children 2>/dev/null | awk '/^ +0x/ { print $1 }'); do
      DISPLAY="$display" xwininfo -id "$id" 2>/dev/null | grep -q IsViewable || continue
      elapsed=$(($(now_ms) - start))
      break 2
    done
    sleep 0.01
  done
  cleanup
  echo "${elapsed:-timeout}"
}

summary() {
  sort -n | awk '{ v[NR] = $1 } END { printf "min %d, median %d, max %d ms", v[1], v[int((NR + 1) / 2)], v[NR] }'
}

declare -a ours=() theirs=()
for ((run = 1; run <= runs; run++)); do
  t="$(measure "$app")"
  r="$(measure "$reference")"
  echo "run $run: Quillmoor $t ms, reference $r ms"
  ours+=("$t")
  theirs+=("$r")
done
echo "Quillmoor: $(printf '%s\n' "${ours[@]}" | summary)"
echo "reference: $(printf '%s\n' "${theirs[@]}" | summary)"
printf '%s\n' "${ours[@]}" | sort -n | awk -v r="$(printf '%s\n' "${theirs[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')" \
  '{ v[NR] = $1 } END { printf "ratio of medians: %.2fx (goal 2x)\n", v[int((NR + 1) / 2)] / r }'
