#!/usr/bin/env bash
# Runs one test program, or the whole suite through CTest, while every test process (and
# the programs it starts) is stopped for long stretches and its servers run on, so that
# whatever a test or the code under it times by the real clock fails at once instead of on
# an unlucky busy machine. Not a step of CI: a tool for finding those faults.
#
#   scripts/starve.sh [--stop S] [--run S] [--spare NAME]... PROGRAM [ARGUMENT...]
#   scripts/starve.sh [--stop S] [--run S] [--spare NAME]... --suite BUILD [CTEST ARGUMENT...]
#
# --stop: seconds of each stop (1.2 by default; the product's own timers and animations
# are shorter). --run: seconds of running between stops (0.3 by default; shorter finds more
# and takes longer). --spare: one more program to leave running, with all it starts.
# --suite runs CTest in BUILD, leaving out the tests labelled real_time (they measure a span
# of the real clock on purpose; tests/CMakeLists.txt says why beside each label) and the
# starve run's own test (labelled starve: it stops processes itself), with
# --output-on-failure and whatever CTEST ARGUMENTs follow (-R, -j6, --repeat until-fail:20).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
starver=()
while [ $# -gt 0 ]; do
  case "$1" in
    --stop|--run|--spare)
      [ $# -ge 2 ] || { echo "starve.sh: $1 needs a value" >&2; exit 2; }
      starver+=("$1" "$2")
      shift 2 ;;
    --suite)
      [ $# -ge 2 ] || { echo "starve.sh: --suite needs the build folder" >&2; exit 2; }
      build=$2
      shift 2
      [ -f "$build/CTestTestfile.cmake" ] || { echo "starve.sh: no tests in $build" >&2; exit 2; }
      # CTest itself keeps running: it starts the tests and holds their time-outs.
      exec python3 "$here/starve.py" "${starver[@]}" --spare-root -- \
        ctest --test-dir "$build" --output-on-failure --label-exclude '^(real_time|starve)$' "$@" ;;
    -h|--help)
      sed -n '2,16p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
      exit 0 ;;
    --)
      shift
      break ;;
    *)
      break ;;
  esac
done
[ $# -gt 0 ] || { echo "starve.sh: no program given (--help)" >&2; exit 2; }
# As CTest runs the GoogleTest programs.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
exec python3 "$here/starve.py" "${starver[@]}" -- "$@"
