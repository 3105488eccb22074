#!/usr/bin/env bash
# Installs what is missing, builds Quillmoor and runs every test. Arguments go to CMake:
# QUILLMOOR_BUILD_DIR=$PWD/build-asan scripts/test.sh -DQUILLMOOR_SANITIZE=ON
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/packages.sh"
# Tests build unoptimised and without debug info, in their own folder, to keep CI fast.
export QUILLMOOR_BUILD_DIR="${QUILLMOOR_BUILD_DIR:-$root/build-check}"
export CMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Check}"
# Only what the tests run, the libraries and test programs compiled in batches, linked by
# lld where it is installed (else gold); the benchmarks and fuzz targets are built by
# scripts/build.sh and by hand.
linker=gold
if command -v ld.lld >/dev/null; then
  linker=lld
fi
"$root/scripts/build.sh" -DQUILLMOOR_BUILD_BENCHMARKS=OFF -DQUILLMOOR_BUILD_FUZZERS=OFF \
  -DQUILLMOOR_UNITY_BUILD=ALL -DQUILLMOOR_LINKER="$linker" "$@"
build="$QUILLMOOR_BUILD_DIR"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
