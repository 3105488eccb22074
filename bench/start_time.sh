#!/usr/bin/env bash
# Launch to first picture: the time from starting a program until the first pixels it
# draws are on the screen (for the app the collapsed crown, after a finished welcome), for
# the app and for bench/reference_label_app, each started the same way in a fresh home
# under its own Xvfb with a private session bus, alternating, several times.
# <build>/bin/first_picture starts the program and stops the clock when the X server's
# damage report shows pixels the program drew (read back and compared with the root's
# colour), so the figures carry no poll; it gives the window's map time too. Prints each
# run, the min-max and median of each program's picture and map, the ratio of the
# pictures' medians, and the load average before and after. A run with no picture within
# a minute (or whose program ended first) is a failure: it is printed, left out of the
# figures, and the script exits 1.
# Usage: bench/start_time.sh <Quillmoor> <reference_label_app> [runs]
# first_picture is taken from beside reference_label_app. QUILLMOOR_START_BUS=0 starts
# both without a session bus.
set -euo pipefail
app="${1:?path to the Quillmoor binary}"
reference="${2:?path to reference_label_app}"
runs="${3:-5}"
probe="$(dirname "$reference")/first_picture"
[[ -x "$probe" ]] || { echo "$probe is missing: build the first_picture target" >&2; exit 2; }

home="" x_pid="" bus_pid=""
cleanup() {
  [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null || true
  [[ -n "$x_pid" ]] && kill "$x_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [[ -n "$home" ]] && rm -rf "$home"
  home="" x_pid="" bus_pid=""
}
trap cleanup EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }

# "map <ms> picture <ms>" for one launch, or why there was no picture.
measure() {
  local program="$1" display result
  home="$(mktemp -d)"
  mkdir -m 700 "$home/run"
  mkdir -p "$home/.config/Quillmoor"
  printf '[General]\nwelcomeCompleted=true\n' >"$home/.config/Quillmoor/app.quillmoor.conf"
  : >"$home/display"
  Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$home/display" >/dev/null 2>&1 &
  x_pid=$!
  for ((i = 0; i < 200; i++)); do [[ "$(wc -l <"$home/display")" -ge 1 ]] && break; sleep 0.05; done
  display=":$(head -n 1 "$home/display")"
  local bus=""
  if [[ "${QUILLMOOR_START_BUS:-1}" != 0 ]]; then
    bus="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
    bus_pid="$(sed -n 2p <<<"$bus")"
  fi
  result="$(env -u WAYLAND_DISPLAY HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$bus")" "$probe" --timeout 60 "$program" 2>"$home/log")" ||
    result="failed: ${result:-$(tail -n 1 "$home/log")}"
  cleanup
  echo "$result"
}

# min, median and max of the numbers on standard input.
summary() {
  sort -n | awk 'NF { v[++n] = $1 } END { if (n) printf "min %.0f, median %.0f, max %.0f ms", v[1], v[int((n + 1) / 2)], v[n]; else printf "no run" }'
}
median() { sort -n | awk 'NF { v[++n] = $1 } END { print v[int((n + 1) / 2)] }'; }

# Keeps one launch's picture and map in the named lists, or counts it as a failure.
failures=0
record() {
  local -n pictures="$1" maps="$2"
  if [[ "$3" =~ ^map\ ([0-9.]+)\ picture\ ([0-9.]+)$ ]]; then
    pictures+=("${BASH_REMATCH[2]}")
    maps+=("${BASH_REMATCH[1]}")
  else
    failures=$((failures + 1))
  fi
}

echo "load average before: $(load)"
declare -a ours=() theirs=() ours_map=() theirs_map=()
for ((run = 1; run <= runs; run++)); do
  t="$(measure "$app")"
  r="$(measure "$reference")"
  echo "run $run: Quillmoor $t; reference $r"
  record ours ours_map "$t"
  record theirs theirs_map "$r"
done
echo "load average after: $(load)"
echo "Quillmoor picture: $(printf '%s\n' "${ours[@]}" | summary) (map: $(printf '%s\n' "${ours_map[@]}" | summary))"
echo "reference picture: $(printf '%s\n' "${theirs[@]}" | summary) (map: $(printf '%s\n' "${theirs_map[@]}" | summary))"
if ((${#ours[@]} && ${#theirs[@]})); then
  awk -v a="$(printf '%s\n' "${ours[@]}" | median)" -v b="$(printf '%s\n' "${theirs[@]}" | median)" \
    'BEGIN { printf "ratio of the pictures'"'"' medians: %.2fx (goal 2x)\n", a / b }'
fi
if ((failures)); then
  echo "$failures run(s) gave no picture" >&2
  exit 1
fi
