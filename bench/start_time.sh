#!/usr/bin/env bash
# Launch to first window: the time from starting a program until its first top-level
# window is mapped, for the app (the collapsed crown, after a finished welcome) and for
# bench/reference_label_app, each started the same way in a fresh home under its own Xvfb
# with a private session bus, alternating, several times. Prints each run and the min-max
# and median of each, and their ratio.
# The map is read from the X server's own event (xev on the root window's substructure),
# not by polling, so the figures carry no poll and no helper processes started meanwhile.
# Usage: bench/start_time.sh <Quillmoor> <reference_label_app> [runs]
# QUILLMOOR_START_BUS=0 starts both without a session bus.
set -euo pipefail
app="${1:?path to the Quillmoor binary}"
reference="${2:?path to reference_label_app}"
runs="${3:-5}"

home="" x_pid="" bus_pid="" app_pid="" xev_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$xev_pid" ]] && kill "$xev_pid" 2>/dev/null || true
  [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null || true
  [[ -n "$x_pid" ]] && kill "$x_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [[ -n "$home" ]] && rm -rf "$home"
  home="" x_pid="" bus_pid="" app_pid="" xev_pid=""
}
trap cleanup EXIT

# Microseconds now, without starting a process.
now_us() { local t="${EPOCHREALTIME/[.,]/}"; echo "$((10#$t))"; }

# Milliseconds from launch until a window of the program is mapped.
measure() {
  local program="$1" display start line elapsed=""
  home="$(mktemp -d)"
  mkdir -m 700 "$home/run"
  mkdir -p "$home/.config/Quillmoor"
  printf '[General]\nwelcomeCompleted=true\n' >"$home/.config/Quillmoor/app.quillmoor.conf"
  Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$home/display" >/dev/null 2>&1 &
  x_pid=$!
  for ((i = 0; i < 200; i++)); do [[ "$(wc -l <"$home/display")" -ge 1 ]] && break; sleep 0.05; done
  display=":$(head -n 1 "$home/display")"
  local bus=""
  if [[ "${QUILLMOOR_START_BUS:-1}" != 0 ]]; then
    bus="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
    bus_pid="$(sed -n 2p <<<"$bus")"
  fi
  mkfifo "$home/events"
  DISPLAY="$display" stdbuf -oL xev -root -event substructure >"$home/events" 2>/dev/null &
  xev_pid=$!
  exec 4<"$home/events"
  sleep 0.5  # xev has selected the root window's events
  start="$(now_us)"
  env -u WAYLAND_DISPLAY HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$bus")" "$program" >"$home/log" 2>&1 &
  app_pid=$!
  while IFS= read -r -t 60 line <&4; do
    if [[ "$line" == MapNotify* ]]; then
      elapsed=$((($(now_us) - start) / 1000))
      break
    fi
  done
  exec 4<&-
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
