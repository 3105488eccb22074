#!/usr/bin/env bash
# How much of a core and of memory the app uses while nothing happens: a fresh home with
# no agent sessions, "This computer" watched (so an idle collector reports every 2 s),
# under Xvfb with a private session bus and no sound server, after a warm-up. Runs the
# default modules, then every module on, and prints for each the app's share of a core
# per thread, the collector's share apart (it is a separate process), and the app's
# resident and proportional memory (smaps_rollup) at the end of the window.
# Usage: bench/idle_cpu.sh <path to Quillmoor> [seconds] [default|all|both]
# QUILLMOOR_IDLE_REFERENCE=<bench's reference_label_app> measures that program the same
# way first, as the floor of a Qt widgets program that shows one window and does nothing.
# QUILLMOOR_IDLE_COLLECTOR=0 leaves "This computer" unwatched: no collector runs.
set -euo pipefail
app="${1:?path to the Quillmoor binary}"
seconds="${2:-60}"
which="${3:-both}"
warmup="${QUILLMOOR_IDLE_WARMUP:-10}"
hz="$(getconf CLK_TCK)"

all_modules='inbox today focus sounds audio devices clipboard shelf notes prompter weather flights perspective calendar'

# The preferences file of a user who finished the welcome, watches this computer (unless
# QUILLMOOR_IDLE_COLLECTOR=0) and has the given modules on (none: the defaults).
write_preferences() {
  local folder="$1" modules="$2"
  mkdir -p "$folder"
  {
    printf '[General]\nwelcomeCompleted=true\nwatchThisMac=%s\n' "$([[ "${QUILLMOOR_IDLE_COLLECTOR:-1}" != 0 ]] && echo true || echo false)"
    if [[ -n "$modules" ]]; then
      local list="" m
      for m in $modules; do list+="${list:+,}\\\"$m\\\""; done
      printf 'modules="@ByteArray({\\"enabled\\":[%s]})"\n' "$list"
    fi
  } >"$folder/app.quillmoor.conf"
}

# "tid nanoseconds name" for every thread of a process: the time on a processor from
# schedstat, which counts every nanosecond, where stat's user and system ticks (10 ms)
# are too coarse for a thread that wakes briefly; stat where schedstat is missing.
thread_times() {
  local task
  for task in /proc/"$1"/task/*; do
    if [[ -r "$task/schedstat" ]]; then
      awk -v tid="${task##*/}" -v name="$(cat "$task/comm" 2>/dev/null)" \
        '{ print tid, $1, name }' "$task/schedstat" 2>/dev/null || true
    else
      # The name may hold spaces: fields are counted after its closing parenthesis.
      awk -v tid="${task##*/}" -v name="$(cat "$task/comm" 2>/dev/null)" -v hz="$hz" \
        '{ sub(/^.*\) /, ""); printf "%s %.0f %s\n", tid, ($12 + $13) * 1e9 / hz, name }' \
        "$task/stat" 2>/dev/null || true
    fi
  done
}

process_time() {
  thread_times "$1" | awk '{ total += $2 } END { printf "%.0f\n", total }'
}

descendants() {
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$child"
    descendants "$child"
  done
}

home="" x_pid="" bus_pid="" app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$bus_pid" ]] && kill "$bus_pid" 2>/dev/null || true
  [[ -n "$x_pid" ]] && kill "$x_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  [[ -n "$home" ]] && rm -rf "$home"
  home="" x_pid="" bus_pid="" app_pid=""
}
trap cleanup EXIT

# Starts Xvfb on a display it picks itself (-displayfd: the first number whose socket and
# lock it can take, anywhere) and sets `display` once the server is ready. QUILLMOOR_IDLE_DISPLAY
# names one to take instead; a server that cannot take it exits, and nothing is measured.
start_x() {
  local number="$home/display" tries
  if [[ -n "${QUILLMOOR_IDLE_DISPLAY:-}" ]]; then
    display="$QUILLMOOR_IDLE_DISPLAY"
    Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 &
    x_pid=$!
    sleep 1
    kill -0 "$x_pid" 2>/dev/null || { echo "Xvfb could not start on $display" >&2; exit 1; }
    return 0
  fi
  Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
  x_pid=$!
  # The number is written, with a line break, when the server is ready for clients.
  for ((tries = 0; tries < 200; tries++)); do
    if [[ "$(wc -l <"$number")" -ge 1 ]]; then
      display=":$(head -n 1 "$number")"
      return 0
    fi
    kill -0 "$x_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "Xvfb did not start" >&2
  exit 1
}

run() {
  local label="$1" modules="$2" display=""
  home="$(mktemp -d)"
  mkdir -m 700 "$home/run"
  write_preferences "$home/.config/Quillmoor" "$modules"
  start_x
  # A private session bus, as on a desktop (QUILLMOOR_IDLE_BUS=0: none); no sound server.
  local bus=""
  if [[ "${QUILLMOOR_IDLE_BUS:-1}" != 0 ]]; then
    bus="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
    bus_pid="$(sed -n 2p <<<"$bus")"
  fi
  env -u PULSE_SERVER -u WAYLAND_DISPLAY HOME="$home" XDG_RUNTIME_DIR="$home/run" \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    DISPLAY="$display" QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$bus")" \
    ${QUILLMOOR_IDLE_WRAPPER:-} "${program:-$app}" >"$home/app.log" 2>&1 &
  app_pid=$!
  sleep "$warmup"
  local before collectors c0=0 c1=0 pid
  before="$(thread_times "$app_pid")"
  collectors="$(descendants "$app_pid")"
  for pid in $collectors; do c0=$((c0 + $(process_time "$pid"))); done
  sleep "$seconds"
  local after
  after="$(thread_times "$app_pid")"
  for pid in $collectors; do c1=$((c1 + $(process_time "$pid"))); done
  local rss pss
  rss="$(awk '/^Rss:/ { print $2 }' "/proc/$app_pid/smaps_rollup")"
  pss="$(awk '/^Pss:/ { print $2 }' "/proc/$app_pid/smaps_rollup")"
  # QUILLMOOR_IDLE_SMAPS=<prefix>: keep every mapping's figures, as <prefix>-<modules>.smaps.
  [[ -n "${QUILLMOOR_IDLE_SMAPS:-}" ]] && cp "/proc/$app_pid/smaps" "$QUILLMOOR_IDLE_SMAPS-${label// /-}.smaps"
  echo "$label: over $seconds s after ${warmup} s"
  # Threads born during the window count from zero; one that ended is missing.
  awk -v s="$seconds" -v c="$((c1 - c0))" -v rss="$rss" -v pss="$pss" '
    NR == FNR { start[$1] = $2; next }
    { tid = $1; used = $2 - (tid in start ? start[tid] : 0); $1 = ""; $2 = ""; name = substr($0, 3)
      total += used; threads++
      if (used >= 1e6) line[++n] = sprintf("  %6.3f %%  %s (%s)", 100 * used / 1e9 / s, name, tid) }
    END {
      printf "  app: %.3f %% of a core (%d threads; those below used 1 ms or more), collector: %.3f %%\n",
        100 * total / 1e9 / s, threads, 100 * c / 1e9 / s
      for (i = 1; i <= n; i++) print line[i]
      printf "  resident %.1f MiB, proportional %.1f MiB\n", rss / 1024, pss / 1024
    }' <(echo "$before") <(echo "$after")
  cleanup
}

program=""
if [[ -n "${QUILLMOOR_IDLE_REFERENCE:-}" ]]; then
  program="$QUILLMOOR_IDLE_REFERENCE"
  run "reference label app" ""
  program=""
fi

collector="$([[ "${QUILLMOOR_IDLE_COLLECTOR:-1}" != 0 ]] && echo ", collector on" || echo ", no collector")"
case "$which" in
default) run "default modules$collector" "" ;;
all) run "every module on$collector" "$all_modules" ;;
both)
  run "default modules$collector" ""
  run "every module on$collector" "$all_modules"
  ;;
*) echo "default, all or both" >&2; exit 2 ;;
esac
