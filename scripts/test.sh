#!/usr/bin/env bash
# Installs what is missing, builds Quillmoor and runs every test. Arguments go to CMake:
# QUILLMOOR_BUILD_DIR=$PWD/build-asan scripts/test.sh -DQUILLMOOR_SANITIZE=ON
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/packages.sh"
# Tests build unoptimised and without debug info, in their own folder, to keep CI fast.
export QUILLMOOR_BUILD_DIR="${QUILLMOOR_BUILD_DIR:-$root/build-check}"
export CMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Check}"
"$root/scripts/build.sh" "$@"
build="$QUILLMOOR_BUILD_DIR"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
