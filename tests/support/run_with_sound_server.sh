#!/bin/sh
# Runs a command against a private PulseAudio server with a null sink, so a check plays
# real sound that nobody hears and no desktop server is touched. Exits 77 (skipped) with
# the reason when no server starts.
# Usage: run_with_sound_server.sh COMMAND [ARGUMENT...]
set -u
pulseaudio=$(command -v pulseaudio) || { echo "Skipped: pulseaudio is not installed."; exit 77; }
runtime=$(mktemp -d) || { echo "Skipped: no folder for the sound server."; exit 77; }
log="$runtime/server.log"
HOME="$runtime" XDG_RUNTIME_DIR="$runtime" "$pulseaudio" -n --daemonize=no --exit-idle-time=-1 \
  --use-pid-file=no --disable-shm=yes \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$runtime/native" \
  --load="module-null-sink sink_name=quillmoor_check" >"$log" 2>&1 &
server=$!
finish() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$runtime"
}
tries=0
while [ ! -S "$runtime/native" ] && kill -0 "$server" 2>/dev/null && [ "$tries" -lt 600 ]; do
  sleep 0.1  # wait: poll
  tries=$((tries + 1))
done
if [ ! -S "$runtime/native" ]; then
  echo "Skipped: the private sound server did not start: $(tail -n 3 "$log" | tr '\n' ' ')"
  finish
  exit 77
fi
PULSE_SERVER="unix:$runtime/native" "$@"
status=$?
finish
exit "$status"
