#!/usr/bin/env bash
# Configures and builds Quillmoor into build/ (or $QUILLMOOR_BUILD_DIR): the programs only,
# optimised. scripts/test.sh builds the same configuration unoptimised, with the tests.
# Arguments go to CMake.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUILLMOOR_BUILD_DIR:-$root/build}"
type="${CMAKE_BUILD_TYPE:-RelWithDebInfo}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
  -DQUILLMOOR_BUILD_TESTS=OFF -DQUILLMOOR_BUILD_BENCHMARKS=OFF "$@"
cmake --build "$build" --parallel "$(nproc)"
