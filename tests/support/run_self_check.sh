#!/bin/sh
# Runs one self-check of the app in a fresh folder of its own: HOME and the XDG folders
# live inside it, and it is the working folder, so a relative output folder lands there
# and stays for review after the run.
# Usage: run_self_check.sh FOLDER COMMAND [ARGUMENT...]
set -eu
folder=$1
shift
rm -rf "$folder"
mkdir -p "$folder/home/.config" "$folder/home/.local/share" "$folder/home/.cache" "$folder/home/.local/state" "$folder/run"
chmod 700 "$folder/run"
export HOME="$folder/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_STATE_HOME="$HOME/.local/state" XDG_RUNTIME_DIR="$folder/run"
cd "$folder"
exec "$@"
