#!/usr/bin/env bash
# Installs what is missing, builds Quillmoor and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/packages.sh"
"$root/scripts/build.sh"
build="${QUILLMOOR_BUILD_DIR:-$root/build}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
