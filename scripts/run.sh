#!/usr/bin/env bash
# Installs what is missing, builds Quillmoor and starts the app.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/packages.sh"
bash "$root/scripts/build.sh"
build="${QUILLMOOR_BUILD_DIR:-$root/build}"
exec "$build/bin/Quillmoor" "$@"
