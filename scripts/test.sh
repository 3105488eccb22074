#!/usr/bin/env bash
# Installs what is missing, builds Quillmoor and runs every test. Arguments go to CMake:
# QUILLMOOR_BUILD_DIR=$PWD/build-asan scripts/test.sh -DQUILLMOOR_SANITIZE=ON
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/packages.sh"
# The users' configuration (scripts/build.sh), unoptimised and without debug info to keep
# CI fast, in its own folder, with the tests.
# The benchmarks and fuzz targets are built by hand (docs/benchmarks.md, docs/development.md).
export QUILLMOOR_BUILD_DIR="${QUILLMOOR_BUILD_DIR:-$root/build-check}"
export CMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Check}"
# A new warning in the product's sources fails it.
bash "$root/scripts/build.sh" -DQUILLMOOR_BUILD_TESTS=ON -DQUILLMOOR_WARNINGS_AS_ERRORS=ON "$@"
# Two tests per processor: many wait on child programs, servers and their time-outs, and
# no test holds the machine's speed against a figure.
ctest --test-dir "$QUILLMOOR_BUILD_DIR" --output-on-failure --parallel "$(( $(nproc) * 2 ))"
