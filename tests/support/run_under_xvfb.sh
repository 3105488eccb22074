#!/usr/bin/env bash
# Runs a command on a private Xvfb that picks its own display number (-displayfd: the first
# number whose socket and lock it can take), so runs started at the same moment, from this
# build or another, never meet on one number as `xvfb-run -a` can. Ends the server after.
# Keys do not repeat (-r), as in support/x_test_server.h.
# Usage: run_under_xvfb.sh SCREEN COMMAND [ARGUMENT...]   (SCREEN as 1920x1080x24)
set -u
screen=$1
shift
folder=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-xvfb.XXXXXX") || exit 1
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
mkfifo "$folder/display" || exit 1
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -r 3>"$folder/display" >"$folder/log" 2>&1 &
server=$!
# The number arrives, with a line break, once the server takes clients; a server that
# cannot start closes the pipe and the read ends empty. A minute is the hang guard.
number=""
read -r -t 60 number <"$folder/display"
if [ -z "$number" ]; then
  echo "Xvfb did not start:" >&2
  cat "$folder/log" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
